// The value of a hot-key box in the stored hot-key form (window_system.h): its text, and what a key
// press in the box makes of it.
#pragma once

#include "common/string.h"

namespace Vexel {

// "Ctrl + Alt + Z"; "None" for 0. Modifiers without a key read "Ctrl + ".
String HotKeyText(_dword key);
// The box's value after a key press: virtual key and modifiers (_HOTKEY_* flags) as the window
// system reports them. A modifier key alone gives the modifiers without a key; Backspace or Delete
// without a modifier clears the box.
_dword RecordHotKey(_dword virtualKey, _dword modifiers);

} // namespace Vexel
