// The boss key: one system-wide hot key (id 0 of the main window) that hides and shows everything.
#pragma once

#include "ui/window_system/window_system.h"

namespace Vexel {

inline constexpr int _BOSS_HOT_KEY_ID = 0;

// Replaces the window's boss key. A key of 0 only removes the old one and returns false; so does
// a key that cannot be registered (another program holds it), which only the result shows.
bool SetBossHotKey(IWindowSystem& windows, WindowHandle window, _dword key);

} // namespace Vexel
