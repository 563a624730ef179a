#include "support/screen_updates.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

namespace VexelBench {

void FollowScreenUpdates(void* displayHandle, const std::function<bool()>& stop, const std::function<void()>& ready,
                         const std::function<void(const std::vector<ScreenArea>&)>& seen)
{
    auto* display = static_cast<Display*>(displayHandle);
    int damageEvent = 0, damageError = 0;
    XDamageQueryExtension(display, &damageEvent, &damageError);
    Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
    XSync(display, False);
    if (ready)
        ready();
    pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    std::vector<ScreenArea> areas;
    while (!stop()) {
        if (XPending(display) == 0 && poll(&connection, 1, 100) <= 0)
            continue;
        areas.clear();
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != damageEvent + XDamageNotify)
                continue;
            const auto& notice = reinterpret_cast<const XDamageNotifyEvent&>(event);
            areas.push_back({notice.area.x, notice.area.y, notice.area.width, notice.area.height});
        }
        if (!areas.empty())
            seen(areas);
    }
    XDamageDestroy(display, damage);
    XFlush(display);
}

} // namespace VexelBench
