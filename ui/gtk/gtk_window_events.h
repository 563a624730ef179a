// The GTK window system's side of GTK's signals: each handler finds its window by the handle kept
// on the widget and turns the event into the launcher's messages. Private to the window system.
#pragma once

#include "ui/gtk/gtk_window_system.h"

namespace Vexel {

struct GtkWindowEvents {
    static void ConnectClient(GtkWindowSystem& system, GtkWidget* client);
    static void ConnectShell(GtkWindowSystem& system, GtkWidget* shell);
    // Shows the window's cursor over its client area once it is realised.
    static void ApplyCursor(const GtkWindowSystem::Window& window);
};

} // namespace Vexel
