/*
 * Defines a GtkFixed subclass that lays out two special children, a bar and a filling child,
 * inside a margin. The setters only store a widget or the margins and queue a resize. GTK later
 * calls the size_allocate override, which places the bar first and gives the filling child what is
 * left.
 */
#include "ui/gtk/gtk_client_area.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace {

// The parent must be the first member, since GObject uses one address for the instance and its
// parent type. mFill and mBar hold no reference, so they have to be reset before the child they
// name is destroyed.
struct VexelClientArea {
    GtkFixed mParent;
    GtkWidget* mFill;
    GtkWidget* mBar;
    int mLeft, mTop, mRight, mBottom;
};

struct VexelClientAreaClass {
    GtkFixedClass mParent;
};

// The macro creates vexel_client_area_get_type and vexel_client_area_parent_class, and expects
// init and class_init functions with exactly the names used below.
G_DEFINE_TYPE(VexelClientArea, vexel_client_area, GTK_TYPE_FIXED)

void vexel_client_area_get_preferred_size(GtkWidget*, gint* minimum, gint* natural)
{
    *minimum = 0;
    *natural = 0;
}

// Gives the child the rectangle; GTK wants a child's preferred size asked before each allocation.
void Allocate(GtkWidget* child, int x, int y, int width, int height)
{
    // Margins larger than the area give a negative size, such as 10 - 8 - 8 = -6. It is raised to
    // 1 because GTK does not accept negative sizes.
    GtkAllocation rect = {x, y, std::max(1, width), std::max(1, height)};
    gint minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(child, &minimum, &natural);
    gtk_widget_get_preferred_height_for_width(child, rect.width, &minimum, &natural);
    gtk_widget_size_allocate(child, &rect);
}

void vexel_client_area_size_allocate(GtkWidget* widget, GtkAllocation* allocation)
{
    // The parent runs first: it stores the allocation, moves the area's own window and places the
    // children at their fixed positions. The bar and the filling child are then allocated again,
    // which overrides that placement.
    GTK_WIDGET_CLASS(vexel_client_area_parent_class)->size_allocate(widget, allocation);
    VexelClientArea* area = reinterpret_cast<VexelClientArea*>(widget);
    // Children are placed in the area's own coordinates: it has a window of its own.
    int left = area->mLeft, top = area->mTop;
    // For example, an 800 by 600 area with margins 4, 30, 4, 4 and a bar 25 high puts the bar at
    // 4, 30 with 792 by 25, and the filling child at 4, 55 with 792 by 541.
    int width = allocation->width - area->mLeft - area->mRight;
    int height = allocation->height - area->mTop - area->mBottom;
    // A hidden bar takes no height, so the filling child moves up to the top margin.
    if (area->mBar != nullptr && gtk_widget_get_visible(area->mBar)) {
        gint minimum = 0, natural = 0;
        gtk_widget_get_preferred_height(area->mBar, &minimum, &natural);
        Allocate(area->mBar, left, top, width, minimum);
        top += minimum;
        height -= minimum;
    }
    if (area->mFill != nullptr && gtk_widget_get_visible(area->mFill))
        Allocate(area->mFill, left, top, width, height);
}

void vexel_client_area_class_init(VexelClientAreaClass* type)
{
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
    // One function serves both directions, as it reports 0 for either. GtkFixed's own versions
    // would ask for room for the children.
    widget->get_preferred_width = vexel_client_area_get_preferred_size;
    widget->get_preferred_height = vexel_client_area_get_preferred_size;
    widget->size_allocate = vexel_client_area_size_allocate;
}

void vexel_client_area_init(VexelClientArea* area)
{
    area->mFill = nullptr;
    area->mBar = nullptr;
    area->mLeft = area->mTop = area->mRight = area->mBottom = 0;
    // GtkFixed has no window by default. This has to be set before the widget is realized, and the
    // layout above relies on it for its coordinates.
    gtk_widget_set_has_window(GTK_WIDGET(area), TRUE);
    gtk_widget_set_app_paintable(GTK_WIDGET(area), TRUE);
    gtk_widget_set_can_focus(GTK_WIDGET(area), TRUE);
    // GDK delivers only the kinds of event a window has asked for, so input missing from this mask
    // would not arrive.
    gtk_widget_add_events(GTK_WIDGET(area), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                                GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK | GDK_KEY_PRESS_MASK);
}

// The cast is unchecked: widget must come from CreateClientArea.
VexelClientArea* AreaOf(GtkWidget* widget)
{
    return reinterpret_cast<VexelClientArea*>(widget);
}

} // namespace

namespace Vexel {

GtkWidget* CreateClientArea()
{
    // The new widget carries a floating reference, which the container it is put into takes over.
    return GTK_WIDGET(g_object_new(vexel_client_area_get_type(), nullptr));
}

void SetClientAreaFill(GtkWidget* area, GtkWidget* child)
{
    AreaOf(area)->mFill = child;
    gtk_widget_queue_resize(area);
}

void SetClientAreaBar(GtkWidget* area, GtkWidget* bar)
{
    AreaOf(area)->mBar = bar;
    gtk_widget_queue_resize(area);
}

void SetClientAreaFrame(GtkWidget* area, int left, int top, int right, int bottom)
{
    VexelClientArea* found = AreaOf(area);
    found->mLeft = left;
    found->mTop = top;
    found->mRight = right;
    found->mBottom = bottom;
    // New margins show only at the next allocation, which this requests.
    gtk_widget_queue_resize(area);
}

} // namespace Vexel
