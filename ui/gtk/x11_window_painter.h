// Painting straight into an X11 window on the toolkit's display connection, outside its frames.
// The game host is a native child window that the game loader draws into over a connection of its
// own; what the toolkit paints for that window in its frames does not reach the screen (the window
// stays black, or keeps the game's last picture after the game is gone), so a picture the launcher
// shows there goes this way.
#pragma once

#include "common/types.h"

#include <functional>

typedef struct _cairo cairo_t;

namespace Vexel {

// paint gets a context on the window and its size in pixels. False when there is no X display or
// no such window.
bool PaintX11Window(_qword window, const std::function<void(cairo_t* cr, int width, int height)>& paint);

} // namespace Vexel
