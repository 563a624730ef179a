#include "ui/gtk/gtk_client_area.h"

#include <gtk/gtk.h>

namespace {

struct VexelClientArea {
    GtkFixed mParent;
    GtkWidget* mFill;
};

struct VexelClientAreaClass {
    GtkFixedClass mParent;
};

G_DEFINE_TYPE(VexelClientArea, vexel_client_area, GTK_TYPE_FIXED)

void vexel_client_area_get_preferred_size(GtkWidget*, gint* minimum, gint* natural)
{
    *minimum = 0;
    *natural = 0;
}

void vexel_client_area_size_allocate(GtkWidget* widget, GtkAllocation* allocation)
{
    GTK_WIDGET_CLASS(vexel_client_area_parent_class)->size_allocate(widget, allocation);
    VexelClientArea* area = reinterpret_cast<VexelClientArea*>(widget);
    if (area->mFill != nullptr && gtk_widget_get_visible(area->mFill)) {
        // Children are placed in the area's own coordinates: it has a window of its own.
        GtkAllocation whole = {0, 0, allocation->width, allocation->height};
        gint minimum = 0, natural = 0;
        gtk_widget_get_preferred_width(area->mFill, &minimum, &natural);
        gtk_widget_get_preferred_height(area->mFill, &minimum, &natural);
        gtk_widget_size_allocate(area->mFill, &whole);
    }
}

void vexel_client_area_class_init(VexelClientAreaClass* type)
{
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
    widget->get_preferred_width = vexel_client_area_get_preferred_size;
    widget->get_preferred_height = vexel_client_area_get_preferred_size;
    widget->size_allocate = vexel_client_area_size_allocate;
}

void vexel_client_area_init(VexelClientArea* area)
{
    area->mFill = nullptr;
    gtk_widget_set_has_window(GTK_WIDGET(area), TRUE);
    gtk_widget_set_app_paintable(GTK_WIDGET(area), TRUE);
    gtk_widget_set_can_focus(GTK_WIDGET(area), TRUE);
    gtk_widget_add_events(GTK_WIDGET(area), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                                GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK | GDK_KEY_PRESS_MASK);
}

} // namespace

namespace Vexel {

GtkWidget* CreateClientArea()
{
    return GTK_WIDGET(g_object_new(vexel_client_area_get_type(), nullptr));
}

void SetClientAreaFill(GtkWidget* area, GtkWidget* child)
{
    reinterpret_cast<VexelClientArea*>(area)->mFill = child;
    gtk_widget_queue_resize(area);
}

} // namespace Vexel
