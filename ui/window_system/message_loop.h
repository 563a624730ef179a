// The message loop every stage runs: messages first, the idle function when there are none.
#pragma once

#include "ui/window_system/window_system.h"

#include <functional>

namespace Vexel {

// Idle functions take the milliseconds since their previous call; false ends the loop.
using IdleFunction = std::function<bool(_dword elapsed)>;
// How many milliseconds the idle function can do without being called (a paced game: the time to
// its next frame).
using IdleWaitFunction = std::function<_dword()>;

// Runs until a quit message is taken (returns true; the quit message is not dispatched) or the
// idle function returns false (returns false). Between idle calls it waits for messages: long
// when the window is minimised or there is no idle function, shorter when it is in the
// background; when busy is false and the window has the focus, as long as idleWait says (not at
// all without it).
bool RunMessageLoop(IWindowSystem& windows, WindowHandle window, const IdleFunction& idle, bool busy,
                    const IdleWaitFunction& idleWait = {});

} // namespace Vexel
