/*
 * Sends a region to the X server as both the bounding and the input shape of a window, so that the
 * parts cut away are neither drawn nor clickable.
 */
#include "ui/gtk/x11_window_shape.h"

#include <gdk/gdkx.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace Vexel {

bool SetX11WindowShape(GdkWindow* window, const cairo_region_t* region)
{
    if (!GDK_IS_X11_WINDOW(window))
        return false;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    int eventBase = 0, errorBase = 0;
    if (!XShapeQueryExtension(display, &eventBase, &errorBase))
        return false;
    ::Window native = GDK_WINDOW_XID(window);
    // Setting the mask None removes a shape altogether, unlike an empty region, which ends as zero
    // rectangles and leaves nothing of the window to see or press.
    if (region == nullptr) {
        XShapeCombineMask(display, native, ShapeBounding, 0, 0, None, ShapeSet);
        XShapeCombineMask(display, native, ShapeInput, 0, 0, None, ShapeSet);
        return true;
    }
    int scale = gdk_window_get_scale_factor(window);
    std::vector<XRectangle> rects;
    for (int i = 0; i < cairo_region_num_rectangles(region); i++) {
        cairo_rectangle_int_t part;
        cairo_region_get_rectangle(region, i, &part);
        // Regions count in GDK units, the server in device pixels: at scale 2 a part at x 10, 50
        // wide, becomes x 20, 100 wide.
        rects.push_back(XRectangle{short(part.x * scale), short(part.y * scale), static_cast<unsigned short>(part.width * scale),
                                   static_cast<unsigned short>(part.height * scale)});
    }
    // A cairo region lists its rectangles in rows, top to bottom and left to right.
    XShapeCombineRectangles(display, native, ShapeBounding, 0, 0, rects.data(), int(rects.size()), ShapeSet, YXBanded);
    XShapeCombineRectangles(display, native, ShapeInput, 0, 0, rects.data(), int(rects.size()), ShapeSet, YXBanded);
    return true;
}

} // namespace Vexel
