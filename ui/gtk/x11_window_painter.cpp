/*
 * Runs a caller's paint function on a cairo surface laid directly over an X window, inside an
 * error trap so that a window destroyed meanwhile gives false.
 */
#include "ui/gtk/x11_window_painter.h"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>

namespace Vexel {

bool PaintX11Window(_qword window, const std::function<void(cairo_t* cr, int width, int height)>& paint)
{
    GdkDisplay* display = gdk_display_get_default();
    if (window == 0 || display == nullptr || !GDK_IS_X11_DISPLAY(display))
        return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    // The window may be gone already (another client can destroy it): that is an answer, not an abort.
    gdk_x11_display_error_trap_push(display);
    XWindowAttributes attributes;
    bool found = XGetWindowAttributes(x, ::Window(window), &attributes) != 0;
    // A window without area is not painted but still counts as found.
    if (found && attributes.width > 0 && attributes.height > 0) {
        cairo_surface_t* surface = cairo_xlib_surface_create(x, ::Window(window), attributes.visual, attributes.width,
                                                             attributes.height);
        cairo_t* cr = cairo_create(surface);
        paint(cr, attributes.width, attributes.height);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
    }
    XFlush(x);
    // The pop waits for the server, so an error raised by the drawing itself also turns the result
    // to false, even though paint has run.
    return gdk_x11_display_error_trap_pop(display) == 0 && found;
}

} // namespace Vexel
