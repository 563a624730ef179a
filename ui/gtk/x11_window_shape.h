// The shape of a top-level window on the X server (the SHAPE extension): where it is drawn and
// where it takes pointer presses. GDK keeps shapes of its own windows but does not hand a
// top-level's shape to the server, so the window system sets it here.
#pragma once

typedef struct _GdkWindow GdkWindow;
typedef struct _cairo_region cairo_region_t;

namespace Vexel {

// Null: the whole window again. False when the server has no shape extension.
bool SetX11WindowShape(GdkWindow* window, const cairo_region_t* region);

} // namespace Vexel
