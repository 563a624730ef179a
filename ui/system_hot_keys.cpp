/*
 * Grabs a key through the portal on a Wayland session and falls back to the X server when that
 * fails; Ungrab asks the portal first in the same way.
 */
#include "ui/system_hot_keys.h"

#include "common/log.h"
#include "platform/native_path.h"
#include "ui/portal_hot_keys.h"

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

// onPress is copied before it is moved: mOnPress is declared ahead of mGrabs, and that order must
// stay.
SystemHotKeys::SystemHotKeys(std::function<void(_dword key)> onPress) : mOnPress(onPress), mGrabs(std::move(onPress)) {}

// Defined here, where PortalHotKeys is complete, as the unique_ptr needs to delete it.
SystemHotKeys::~SystemHotKeys() = default;

bool SystemHotKeys::Grab(_dword key)
{
    // Looked at on each key: a portal started after the launcher is used for the next key.
    if (IsWaylandSession()) {
        std::string why;
        // A failed connection leaves mPortal null, so the next key tries again.
        if (mPortal == _null)
            mPortal = PortalHotKeys::Connect(mOnPress, why);
        if (mPortal != _null && mPortal->Bind(key, why))
            return true;
        TraceLog(u"[MC] Hot key 0x%x is grabbed on the X server instead of the desktop's portal: %ls", key,
                 WideText(why.c_str()).Text());
    }
    return mGrabs.Grab(key);
}

void SystemHotKeys::Ungrab(_dword key)
{
    if (mPortal == _null || !mPortal->Unbind(key))
        mGrabs.Ungrab(key);
}

} // namespace Vexel
