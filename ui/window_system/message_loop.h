// The message loop every stage runs: messages first, the idle function when there are none.
#pragma once

#include "ui/window_system/window_system.h"

#include <functional>

namespace Vexel {

// Idle functions take the milliseconds since their previous call; false ends the loop.
using IdleFunction = std::function<bool(_dword elapsed)>;

// Runs until a quit message is taken (returns true; the quit message is not dispatched) or the
// idle function returns false (returns false). Between idle calls it waits for messages: long
// when the window is minimised or there is no idle function, shorter when it is in the
// background, not at all when busy is false and the window has the focus.
bool RunMessageLoop(IWindowSystem& windows, WindowHandle window, const IdleFunction& idle, bool busy);

} // namespace Vexel
