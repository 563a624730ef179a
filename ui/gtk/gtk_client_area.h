// The widget behind every window of the GTK window system: a fixed-position container with its own
// X-side window (it gets pointer events and can be made native for the game loader) that asks for
// no size of its own, so that its window can be made smaller than the children it holds (the core
// moves the window first and its children after).
//
// The window's record may draw a frame of its own (a border and a title bar): the area then keeps
// a menu bar and the child that fills it (a page's browser) inside that frame, the menu bar on top,
// the filling child below it.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace Vexel {

GtkWidget* CreateClientArea();
// The child (already put into the area) is given the area's whole size inside the frame and below
// the menu bar from now on; null: none.
void SetClientAreaFill(GtkWidget* area, GtkWidget* child);
// The menu bar (already put into the area) spans the area's width inside the frame at its top;
// null: none.
void SetClientAreaBar(GtkWidget* area, GtkWidget* bar);
// The frame's left, top, right and bottom widths.
void SetClientAreaFrame(GtkWidget* area, int left, int top, int right, int bottom);

} // namespace Vexel
