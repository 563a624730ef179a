// System-wide hot keys as key grabs on the X server's root window, on the display GTK uses.
//
// X treats NumLock and CapsLock as modifiers, so each key is grabbed four times: alone, with
// NumLock, with CapsLock and with both. A key another program grabbed first is refused (the
// server answers the grab with an access error, which is caught here).
#pragma once

#include "common/types.h"

#include <functional>
#include <vector>

namespace Vexel {

class X11HotKeys {
public:
    // onPress gets the stored form of a grabbed key (virtual key and _HOTKEY_* bits) each time the
    // key goes down; a key held down reports once.
    explicit X11HotKeys(std::function<void(_dword key)> onPress);
    ~X11HotKeys();
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    // False for a key without a key symbol here, one this display has no key for, one grabbed here
    // already, or one another program holds.
    bool Grab(_dword key);
    void Ungrab(_dword key);

    // A key event of the root window: true when it was one of the grabbed keys.
    bool OnKeyEvent(bool press, unsigned keyCode, unsigned state);

private:
    struct Grabbed {
        _dword mKey;
        unsigned mKeyCode;
        unsigned mModifiers;
        bool mHeld;
    };
    // Grabs (or ungrabs) the key with every lock variant; false when one grab was refused.
    bool Apply(const Grabbed& grabbed, bool grab);
    unsigned NumLockMask() const;

    std::function<void(_dword key)> mOnPress;
    std::vector<Grabbed> mGrabbed;
};

} // namespace Vexel
