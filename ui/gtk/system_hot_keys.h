// System-wide hot keys, the way this session takes them. Every key is grabbed on the X server's root
// window at once, so that it works from the moment it is registered. On a Wayland session (where such
// a grab only sees keys while a launcher window has focus) the desktop's GlobalShortcuts portal is
// asked for the key as well, without waiting for it: once the portal binds the key, the grab is let go
// of and the portal alone reports it; a portal that is missing, fails or is refused by the user
// leaves the grab in place, and a key whose session the desktop closes later is grabbed again.
#pragma once

#include "ui/gtk/x11_hot_key.h"

#include <memory>
#include <string>

namespace Vexel {

class PortalHotKeys;

class SystemHotKeys {
public:
    // onPress gets the stored form of a key (virtual key and _HOTKEY_* bits) once per press.
    explicit SystemHotKeys(std::function<void(_dword key)> onPress);
    ~SystemHotKeys();
    SystemHotKeys(const SystemHotKeys&) = delete;
    SystemHotKeys& operator=(const SystemHotKeys&) = delete;

    // False when the X server refused the grab (another program holds the key); the portal is then
    // not asked either, so that a key is either registered with both or with neither.
    bool Grab(_dword key);
    void Ungrab(_dword key);

private:
    void OnPortalChange(_dword key, bool bound, const std::string& why);

    std::function<void(_dword key)> mOnPress;
    X11HotKeys mGrabs;
    // After the grabs: it goes first, and with it whatever it still awaits.
    std::unique_ptr<PortalHotKeys> mPortal;
};

} // namespace Vexel
