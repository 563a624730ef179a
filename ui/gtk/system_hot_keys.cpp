#include "ui/gtk/system_hot_keys.h"

#include "common/log.h"
#include "platform/native_path.h"
#include "ui/gtk/portal_hot_keys.h"

#include <cstdlib>
#include <cstring>

namespace Vexel {

namespace {

bool IsWaylandSession()
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display != _null && display[0] != 0) || (type != _null && std::strcmp(type, "wayland") == 0);
}

} // namespace

SystemHotKeys::SystemHotKeys(std::function<void(_dword key)> onPress) : mOnPress(onPress), mGrabs(std::move(onPress)) {}

SystemHotKeys::~SystemHotKeys() = default;

bool SystemHotKeys::Grab(_dword key)
{
    if (!mGrabs.Grab(key))
        return false;
    if (!IsWaylandSession())
        return true;
    std::string why;
    if (mPortal == _null)
        mPortal = PortalHotKeys::Connect(
            mOnPress, [this](_dword which, bool bound, const std::string& reason) { OnPortalChange(which, bound, reason); },
            why);
    if (mPortal == _null || !mPortal->Bind(key, why))
        OnPortalChange(key, false, why);
    return true;
}

void SystemHotKeys::Ungrab(_dword key)
{
    if (mPortal != _null)
        mPortal->Unbind(key);
    mGrabs.Ungrab(key);
}

void SystemHotKeys::OnPortalChange(_dword key, bool bound, const std::string& why)
{
    // The portal reports the key from now on; the grab would report each press a second time.
    if (bound) {
        mGrabs.Ungrab(key);
        return;
    }
    // Still grabbed after a refusal; grabbed again after the desktop closed a bound key's session.
    TraceLog(u"[MC] Hot key 0x%x is grabbed on the X server instead of the desktop's portal: %ls", key,
             WideText(why.c_str()).Text());
    mGrabs.Grab(key);
}

} // namespace Vexel
