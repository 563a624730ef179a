// The widget behind every window of the GTK window system: a fixed-position container with its own
// X-side window (it gets pointer events and can be made native for the game loader) that asks for
// no size of its own, so that its window can be made smaller than the children it holds (the core
// moves the window first and its children after). One child may be set to fill it (a page's browser).
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace Vexel {

GtkWidget* CreateClientArea();
// The child (already put into the area) is given the area's whole size from now on; null: none.
void SetClientAreaFill(GtkWidget* area, GtkWidget* child);

} // namespace Vexel
