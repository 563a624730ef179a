// The stored form of keys (the boss key, the hot-key box, key messages) uses the virtual-key codes
// of the launcher's first platform; the X server speaks key symbols. These translate between them.
#pragma once

#include "common/types.h"

namespace Vexel {

// The unshifted key symbol of a virtual key; 0 for a code that names no key here.
_dword KeySymFromVirtualKey(_dword virtualKey);
// The virtual key of a key symbol (either case of a letter); 0 for a symbol without one.
_dword VirtualKeyFromKeySym(_dword keySym);
// The name of a key symbol ("a", "F12", "Prior"), as key bindings of the desktop spell it; null for
// a symbol without one.
const char* KeySymName(_dword keySym);

} // namespace Vexel
