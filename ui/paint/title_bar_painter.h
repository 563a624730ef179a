// Draws the main window's own frame: the border, the title bar of three skin images with the icon
// and the title, and the three rows of title-bar items (left menu row, right menu row, window
// buttons). Laying the rows out sets each item's hit rectangle.
#pragma once

#include "ui/skin/main_window.h"

#include <cairo.h>

namespace Vexel {

// Where the title bar starts inside the window: the border's width, none when maximised.
int TitleBarEdge(const MainWindow& window, bool maximised);

// Paints the border and the title bar of a window `width` x `height` in window coordinates and
// lays out the rows (hidden items get TitleBarItem::_HIDDEN_RECT).
void PaintTitleBar(cairo_t* context, MainWindow& window, int width, int height, bool maximised);

} // namespace Vexel
