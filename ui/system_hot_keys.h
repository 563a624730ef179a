// System-wide hot keys, the way this session takes them: through the desktop's GlobalShortcuts portal
// on a Wayland session (where a grab on the X root window only sees keys while a launcher window has
// focus), as root-window grabs on the X server otherwise, and for every key the portal does not take:
// no portal, a failed or unanswered call, or a user who refused the key.
#pragma once

#include "ui/x11_hot_key.h"

#include <memory>

namespace Vexel {

class PortalHotKeys;

class SystemHotKeys {
public:
    // onPress gets the stored form of a key (virtual key and _HOTKEY_* bits) once per press.
    explicit SystemHotKeys(std::function<void(_dword key)> onPress);
    ~SystemHotKeys();
    SystemHotKeys(const SystemHotKeys&) = delete;
    SystemHotKeys& operator=(const SystemHotKeys&) = delete;

    // False when neither the portal nor the X server gave the key.
    bool Grab(_dword key);
    void Ungrab(_dword key);

private:
    std::function<void(_dword key)> mOnPress;
    std::unique_ptr<PortalHotKeys> mPortal;
    X11HotKeys mGrabs;
};

} // namespace Vexel
