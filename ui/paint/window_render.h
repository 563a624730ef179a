// A window's picture drawn off screen: what its record paints, without a display.
#pragma once

#include "ui/window_system/image.h"
#include "ui/window_system/window_system.h"

namespace Vexel {

// Sends the window _MSG_PAINT over a canvas of its outer size and returns the picture; null for a
// window that does not exist or has no area.
ImagePtr RenderWindow(IWindowSystem& windows, WindowHandle window);

} // namespace Vexel
