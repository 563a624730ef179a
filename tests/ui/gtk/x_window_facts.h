// What the X server itself holds of a window, asked over a connection of the test's own: whether it
// is viewable and where it stands on the screen. GTK's records (a mapped widget, a window moved)
// run ahead of the server: GTK sends a move or a map on a later turn of its loop, and the server
// carries it out after that, so a test that clicks or reads pixels waits on these instead. Include it
// after the test framework: X11 defines names as macros that it uses.
#pragma once

#include "ui/window_system/window_system.h"

#include <X11/Xlib.h>

#include <ostream>

namespace Vexel {

// Rectangles in failure messages as a person reads them.
inline void PrintTo(const WindowRect& rect, std::ostream* out)
{
    *out << "(" << rect.mLeft << ", " << rect.mTop << ") - (" << rect.mRight << ", " << rect.mBottom << ")";
}

} // namespace Vexel

namespace VexelTest {

// The window's rectangle in root coordinates as the server has it now; false when the server does
// not know the window.
inline bool ServerRect(Display* display, ::Window window, Vexel::WindowRect& rect)
{
    ::Window root = 0, child = 0;
    int x = 0, y = 0, left = 0, top = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) == 0 ||
        XTranslateCoordinates(display, window, root, 0, 0, &left, &top, &child) == 0)
        return false;
    rect = Vexel::WindowRect{left, top, left + int(width), top + int(height)};
    return true;
}

// The window and all its ancestors are mapped on the server: it shows and takes the pointer.
inline bool Viewable(Display* display, ::Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

} // namespace VexelTest
