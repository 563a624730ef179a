/*
 * Carries out the launcher's window operations with GTK 3 on X11. The base class keeps the window
 * records and calls the On... hooks here after a record changes; each hook brings the widgets into
 * line with the record. A top-level window is a GTK shell around a client area, while a child is
 * just a client area placed in its parent's, so most methods branch on whether mShell is set.
 * Reports from the window manager travel back through OnConfigured into the record. OpenDisplay
 * has to succeed before an object is made, and Wait and PumpEvents share the running of the GLib
 * loop.
 */
#include "ui/gtk/gtk_window_system.h"

#include "common/clock.h"
#include "common/log.h"
#include "platform/native_path.h"
#include "ui/gtk/gtk_client_area.h"
#include "ui/gtk/gtk_tray_icon.h"
#include "ui/gtk/gtk_web_view.h"
#include "ui/gtk/gtk_window_events.h"
#include "ui/gtk/system_hot_keys.h"
#include "ui/gtk/x11_window_painter.h"
#include "ui/gtk/x11_window_shape.h"
#include "ui/paint/image_loader.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// X11 names a constant so.
#undef CursorShape

#include <algorithm>

namespace Vexel {

namespace {

// A window manager that can minimise; without one a minimised window is unmapped.
bool HasWindowManager()
{
    // The test is whether the manager advertises the hidden state on the X11 screen, so one that
    // runs without advertising it counts as none.
    GdkScreen* screen = gdk_screen_get_default();
    return GDK_IS_X11_SCREEN(screen) &&
           gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_HIDDEN"));
}

// Brings the top-level window forward with the keyboard. A window manager keeps the windows tied
// to it above it; without one they are raised after it here.
void Present(GtkWindow* shell)
{
    gtk_window_present(shell);
    if (HasWindowManager())
        return;
    // The list is the caller's to free but its windows are not. The mapped test comes before the
    // raise because a window that was never realised has no GdkWindow to raise.
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != _null; item = item->next)
        if (gtk_window_get_transient_for(GTK_WINDOW(item->data)) == shell && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
            gdk_window_raise(gtk_widget_get_window(GTK_WIDGET(item->data)));
    g_list_free(windows);
}

// GDK gives a corner and a size, WindowRect holds edges with right and bottom just outside: x 100,
// y 50, 800 by 600 becomes 100, 50, 900, 650.
WindowRect FromGdk(const GdkRectangle& rect)
{
    return WindowRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

// The surface only borrows the image's pixels, read as cairo's premultiplied ARGB, and the pixbuf
// is a copy of them. So the image may go away afterwards, and the caller must unref the result.
// Null stands for no image or one without width.
GdkPixbuf* PixbufFromImage(const ImagePtr& image)
{
    if (image == _null || image->Width() <= 0)
        return _null;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<_dword*>(image->Pixels())), CAIRO_FORMAT_ARGB32, image->Width(),
        image->Height(), image->Stride());
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, image->Width(), image->Height());
    cairo_surface_destroy(surface);
    return pixbuf;
}

// AddMenuBarItem leaves the window handle and the command id on the item, and both are read back
// here. The command is posted, so it is not handled in the middle of GTK's signal.
void OnMenuItemActivate(GtkMenuItem* item, gpointer data)
{
    auto* system = static_cast<GtkWindowSystem*>(data);
    system->Post(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "vexel-window")), _MSG_COMMAND,
                 std::uintptr_t(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "vexel-command"))), 0);
}

} // namespace

// Both settings have to be made before gtk_init_check opens the display, as the backend is chosen
// there. Without a display it returns false where gtk_init would end the program.
bool GtkWindowSystem::OpenDisplay()
{
    // The game loader draws into an X11 window: on a Wayland session GTK goes through XWayland.
    gdk_set_allowed_backends("x11");
    // The browser's DMA-BUF renderer draws blank windows on some drivers and compositors; the
    // player (or the desktop) can still ask for it by setting the variable.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    return gtk_init_check(_null, _null);
}

// The constructor sets up the hot-key grabs, so it runs only once the display is open. Null tells
// the caller that there is no display.
std::unique_ptr<GtkWindowSystem> GtkWindowSystem::Create()
{
    return OpenDisplay() ? std::make_unique<GtkWindowSystem>() : nullptr;
}

GtkWindowSystem::GtkWindowSystem() : mGrabs(std::make_unique<SystemHotKeys>([this](_dword key) { PostHotKey(key); })) {}

// The windows are taken down here, not left to the base destructor: by then calls to the virtual
// hooks would no longer reach this class and its widgets would stay behind.
GtkWindowSystem::~GtkWindowSystem()
{
    DestroyAllWindows();
    mGrabs.reset();
}

// The pointer is borrowed: the widget lives until OnDestroyed lets go of it. An unknown handle
// gives null.
GtkWidget* GtkWindowSystem::ClientWidget(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mClient : _null;
}

// Null for a child window too, since only top-level windows have a shell.
GtkWidget* GtkWindowSystem::ShellWidget(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mShell : _null;
}

// The records are made as Window from the start, which is what allows Native to turn a
// WindowRecord back into one.
std::unique_ptr<WindowSystemBase::WindowRecord> GtkWindowSystem::NewRecord() const
{
    return std::make_unique<Window>();
}

// Builds the client area, then the browser for a page window, and last puts the client in its
// parent or in a shell of its own. Visibility comes at the end, when the geometry is set.
void GtkWindowSystem::OnCreated(WindowHandle handle, WindowRecord& record)
{
    Window& window = Native(record);
    window.mClient = CreateClientArea();
    // This reference belongs to the window system and is dropped in OnDestroyed. It keeps the
    // client alive while it is in no container, as when it moves from one parent to another.
    g_object_ref_sink(window.mClient);
    g_object_set_data(G_OBJECT(window.mClient), "vexel-window", GUINT_TO_POINTER(handle));
    GtkWindowEvents::ConnectClient(*this, window.mClient);
    if (window.mKind == WindowKind::_PAGE) {
        WebViewEvents events;
        // The callbacks hold the handle and not the record, so they keep no pointer to a window
        // that has gone. TopLevel is asked at each call, so a page that changed parents reaches
        // its present top-level window.
        events.mPostPageEvent = [this, handle](_dword message, std::function<void()> change) {
            PostPageEvent(handle, message, std::move(change));
        };
        events.mSendToTopLevel = [this, handle](_dword message, std::uintptr_t wparam, std::intptr_t lparam) {
            return Send(TopLevel(handle), message, wparam, lparam);
        };
        window.mPage = GtkWebView::Create(std::move(events));
        if (window.mPage != _null) {
            gtk_fixed_put(GTK_FIXED(window.mClient), window.mPage->Widget(), 0, 0);
            gtk_widget_show(window.mPage->Widget());
            SetClientAreaFill(window.mClient, window.mPage->Widget());
        } else {
            TraceLog(u"[MC] No browser in page window 0x%x: it stays empty", handle);
        }
    }
    if (Window* parent = Find(window.mParent)) {
        gtk_fixed_put(GTK_FIXED(parent->mClient), window.mClient, 0, 0);
        ApplyGeometry(window);
    } else {
        MakeShell(handle, window);
    }
    ApplyVisibility(window);
}

// Expects a client that is in no container. The visual has to be chosen before the shell is
// realised, which is why it comes ahead of everything that might show the window.
void GtkWindowSystem::MakeShell(WindowHandle handle, Window& window)
{
    window.mShell = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_set_data(G_OBJECT(window.mShell), "vexel-window", GUINT_TO_POINTER(handle));
    if ((window.mExStyle & _EXSTYLE_LAYERED) != 0) {
        // Per-pixel alpha needs a compositor; without one the painted alpha becomes the shape.
        GdkScreen* screen = gtk_widget_get_screen(window.mShell);
        GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
        if (visual != _null && gdk_screen_is_composited(screen))
            gtk_widget_set_visual(window.mShell, visual);
        gtk_widget_set_app_paintable(window.mShell, TRUE);
    }
    gtk_container_add(GTK_CONTAINER(window.mShell), window.mClient);
    // Under a shell the client is always visible and the shell alone decides. A child hidden
    // before it became top-level would otherwise leave an empty shell.
    gtk_widget_set_visible(window.mClient, TRUE);
    gtk_window_set_title(GTK_WINDOW(window.mShell), NarrowText(window.mTitle).c_str());
    if (GdkPixbuf* pixbuf = PixbufFromImage(window.mIcon)) {
        gtk_window_set_icon(GTK_WINDOW(window.mShell), pixbuf);
        g_object_unref(pixbuf);
    }
    ApplyShellStyle(window);
    ApplyMinSize(window);
    ApplyGeometry(window);
    // Connected last, so signals raised by the set-up calls above do not reach the handlers.
    GtkWindowEvents::ConnectShell(*this, window.mShell);
}

// Works everything out anew from the record, so it can be called again after any change;
// SetFrameInsets does so, because the insets decide whether the manager draws a frame. A child
// window has no shell and is left alone.
void GtkWindowSystem::ApplyShellStyle(Window& window)
{
    if (window.mShell == _null)
        return;
    GtkWindow* shell = GTK_WINDOW(window.mShell);
    // A window whose record draws its own frame (the main window's custom title bar) gets none from
    // the window manager; the others get the standard one with a caption.
    bool ownFrame = window.mInsets != WindowRect();
    gtk_window_set_decorated(shell, !ownFrame && (window.mStyle & _STYLE_CAPTION) != 0);
    // The application style wins over the tool style: a window with both keeps its task-bar entry
    // and is not tied to its owner.
    bool toolWindow = (window.mExStyle & _EXSTYLE_TOOL_WINDOW) != 0 && (window.mExStyle & _EXSTYLE_APP_WINDOW) == 0;
    gtk_window_set_skip_taskbar_hint(shell, toolWindow);
    gtk_window_set_skip_pager_hint(shell, toolWindow);
    gtk_window_set_keep_above(shell, (window.mExStyle & _EXSTYLE_TOPMOST) != 0);
    // Only a tool window is tied to its owner: one with a task-bar entry of its own (the IM window)
    // is minimised on its own, where some managers minimise a transient's whole family with it.
    const Window* owner = Find(TopLevel(window.mOwner));
    bool tied = toolWindow && owner != _null && owner->mShell != _null;
    gtk_window_set_transient_for(shell, tied ? GTK_WINDOW(owner->mShell) : _null);
}

// With both minimums at 0 the hint mask is empty, which lifts a limit set earlier.
void GtkWindowSystem::ApplyMinSize(Window& window)
{
    if (window.mShell == _null)
        return;
    GdkGeometry geometry = {};
    geometry.min_width = window.mMinWidth;
    geometry.min_height = window.mMinHeight;
    bool limited = window.mMinWidth > 0 || window.mMinHeight > 0;
    gtk_window_set_geometry_hints(GTK_WINDOW(window.mShell), _null, &geometry,
                                  limited ? GDK_HINT_MIN_SIZE : GdkWindowHints(0));
}

// The client is taken out first because destroying the shell destroys whatever is still inside it.
// The reference taken in OnCreated carries the client over to its next container.
void GtkWindowSystem::DropShell(Window& window)
{
    if (window.mShell == _null)
        return;
    gtk_container_remove(GTK_CONTAINER(window.mShell), window.mClient);
    gtk_widget_destroy(window.mShell);
    window.mShell = _null;
}

// mShown says what the launcher asked for. A shell minimised without a window manager stays
// unmapped even while mShown is true; a child follows mShown alone.
void GtkWindowSystem::ApplyVisibility(Window& window)
{
    if (window.mShell != _null)
        gtk_widget_set_visible(window.mShell, window.mShown && !window.mUnmappedMinimised);
    else
        gtk_widget_set_visible(window.mClient, window.mShown);
}

// For a shell this is only a request, which the window manager may change or answer late. For a
// child it takes effect in the parent's layout.
void GtkWindowSystem::ApplyGeometry(Window& window)
{
    const WindowRect& rect = window.mRect;
    if (window.mShell != _null) {
        // Marks the coming reports as answers to this request, so that OnConfigured does not take
        // a halfway size for a move by the user.
        window.mGeometryPending = true;
        gtk_window_move(GTK_WINDOW(window.mShell), rect.mLeft, rect.mTop);
        // GTK accepts only sizes above zero here, so an empty rectangle becomes 1 by 1.
        gtk_window_resize(GTK_WINDOW(window.mShell), std::max(1, rect.Width()), std::max(1, rect.Height()));
        return;
    }
    // The child's rectangle counts from the parent's client area, the widget's position from the
    // whole widget with frame and menu bar. A child at 10, 20 in a parent with insets of 4 left
    // and 30 top and a bar 25 high goes to 14, 75.
    if (Window* parent = Find(window.mParent))
        gtk_fixed_move(GTK_FIXED(parent->mClient), window.mClient, rect.mLeft + parent->mInsets.mLeft,
                       rect.mTop + parent->mInsets.mTop + MenuBarHeight(*parent));
    gtk_widget_set_size_request(window.mClient, std::max(0, rect.Width()), std::max(0, rect.Height()));
}

// Rectangles set by the launcher come before the shape taken from painted alpha. With neither, the
// region stays null, which in GDK's calls removes an earlier shape.
void GtkWindowSystem::ApplyShape(Window& window)
{
    GtkWidget* target = window.mShell != _null ? window.mShell : window.mClient;
    GdkWindow* native = gtk_widget_get_window(target);
    if (native == _null)
        return;  // applied when the window is realised
    cairo_region_t* region = _null;
    if (window.mShape.Length() != 0) {
        region = cairo_region_create();
        // The parts are united, so overlaps do no harm: 0, 0, 100, 20 and 0, 20, 50, 60 together
        // give an L.
        for (const WindowRect& rect : window.mShape) {
            cairo_rectangle_int_t part = {rect.mLeft, rect.mTop, rect.Width(), rect.Height()};
            cairo_region_union_rectangle(region, &part);
        }
    } else if (window.mAlphaShape != _null) {
        // A copy, so that the one destroy at the end fits both cases and the record keeps its own
        // region.
        region = cairo_region_copy(window.mAlphaShape);
    }
    if (window.mShell != _null) {
        SetX11WindowShape(native, region);
    } else {
        // The first call cuts what is seen, the second what takes the mouse; both are needed for
        // clicks to pass through the parts cut away.
        gdk_window_shape_combine_region(native, region, 0, 0);
        gdk_window_input_shape_combine_region(native, region, 0, 0);
    }
    if (region != _null)
        cairo_region_destroy(region);
}

// Sorts the reports on a shell's place. One equal to the record settles the request; a different
// one is held back while a request is pending and otherwise taken as a real move. If 800 by 600
// was asked for and 640 by 480 comes first, the timer starts; should 800 by 600 follow, nothing
// changes, and if not, the last report becomes the window's rectangle.
void GtkWindowSystem::OnConfigured(WindowHandle handle, const WindowRect& rect)
{
    // How long a window manager may take to meet a request before its last report counts.
    constexpr guint _GEOMETRY_SETTLE_MS = 1000;
    struct Check {
        GtkWindowSystem* mSystem;
        WindowHandle mHandle;
    };
    Window* window = Find(handle);
    // A minimised window keeps the rectangle it had, whatever is reported meanwhile.
    if (window == _null || window->mPlacement == WindowPlacement::_MINIMISED)
        return;
    window->mReportedRect = rect;
    if (rect == window->mRect) {
        window->mGeometryPending = false;
        return;
    }
    if (window->mGeometryPending) {
        // One timer serves a run of reports: later ones only replace mReportedRect and do not
        // start the second again. The delete function frees the Check both when the timer has
        // fired and when OnDestroyed removes it.
        if (window->mGeometryCheck == 0)
            window->mGeometryCheck = g_timeout_add_full(
                G_PRIORITY_DEFAULT, _GEOMETRY_SETTLE_MS,
                +[](gpointer data) -> gboolean {
                    auto* check = static_cast<Check*>(data);
                    Window* found = check->mSystem->Find(check->mHandle);
                    if (found == _null)
                        return G_SOURCE_REMOVE;
                    // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first;
                    // OnDestroyed would otherwise try to remove a source that no longer exists.
                    found->mGeometryCheck = 0;
                    found->mGeometryPending = false;
                    // With the pending mark cleared, this second pass either finds the rectangle
                    // as recorded or accepts it.
                    check->mSystem->OnConfigured(check->mHandle, found->mReportedRect);
                    return G_SOURCE_REMOVE;
                },
                new Check{this, handle}, +[](gpointer data) { delete static_cast<Check*>(data); });
        return;
    }
    // The user or the window manager moved or sized the window.
    if (window->mPlacement == WindowPlacement::_NORMAL)
        window->mNormalRect = rect;
    // When maximised, only the present rectangle changes; mNormalRect still holds the place to go
    // back to.
    Place(handle, rect, window->mPlacement == WindowPlacement::_MAXIMISED ? _SIZE_MAXIMISED : _SIZE_RESTORED);
}

// Before the first layout the allocated height says nothing useful, so the minimum stands in: a
// minimum of 27 with 1 allocated gives 27. Once laid out, a taller allocation counts.
int GtkWindowSystem::MenuBarHeight(const Window& window) const
{
    if (window.mMenuBar == _null)
        return 0;
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(window.mMenuBar, &minimum, &natural);
    return std::max(minimum, gtk_widget_get_allocated_height(window.mMenuBar));
}

// The widget pointers are gathered before the records go. They stay valid through the clearing
// because the references from OnCreated are still held.
void GtkWindowSystem::OnDestroyed(std::vector<std::unique_ptr<WindowRecord>>& windows)
{
    std::vector<GtkWidget*> shells, clients;
    for (const auto& record : windows) {
        Window& found = Native(*record);
        if (found.mShell != _null)
            shells.push_back(found.mShell);
        clients.push_back(found.mClient);
        if (found.mAlphaShape != _null)
            cairo_region_destroy(found.mAlphaShape);
        // The waiting timer goes with its window, so it cannot fire after the window system itself
        // has gone.
        if (found.mGeometryCheck != 0)
            g_source_remove(found.mGeometryCheck);
    }
    // The records go first (their pages and tray icons with them): signals GTK emits while it
    // takes the widgets down find no window.
    windows.clear();
    for (GtkWidget* shell : shells)
        gtk_widget_destroy(shell);
    for (GtkWidget* client : clients) {
        // A client still in a container was not taken down with a shell or a parent above.
        if (gtk_widget_get_parent(client) != _null)
            gtk_widget_destroy(client);
        // Gives back the reference taken in OnCreated, once nothing here uses the client any more.
        g_object_unref(client);
    }
}

// Moves the same client widget, with its page and children, between containers. The record already
// names the new parent. The client must leave the old container first, as a GTK widget can have
// only one parent, and where there was no old parent it leaves its own shell.
void GtkWindowSystem::OnParentChanged(WindowHandle handle, WindowRecord& record, WindowHandle oldParent)
{
    Window& window = Native(record);
    if (Window* old = Find(oldParent))
        gtk_container_remove(GTK_CONTAINER(old->mClient), window.mClient);
    else
        DropShell(window);
    if (Window* next = Find(window.mParent)) {
        gtk_fixed_put(GTK_FIXED(next->mClient), window.mClient, 0, 0);
        ApplyGeometry(window);
    } else {
        MakeShell(handle, window);
    }
    ApplyVisibility(window);
    // Leaving a container unrealises the client, and the shape may now belong on the shell in
    // place of the client or the other way round. It follows ApplyVisibility because showing a
    // shell gives it the native window that the shape needs.
    ApplyShape(window);
}

// A child has nowhere to show a title; MakeShell takes it from the record if the window becomes
// top-level later.
void GtkWindowSystem::OnTitleChanged(WindowRecord& record)
{
    Window& window = Native(record);
    if (window.mShell != _null)
        gtk_window_set_title(GTK_WINDOW(window.mShell), NarrowText(window.mTitle).c_str());
}

void GtkWindowSystem::OnIconChanged(WindowRecord& record)
{
    Window& window = Native(record);
    if (window.mShell != _null) {
        GdkPixbuf* pixbuf = PixbufFromImage(window.mIcon);
        // A null pixbuf is passed on purpose: it takes the window's earlier icon away.
        gtk_window_set_icon(GTK_WINDOW(window.mShell), pixbuf);
        if (pixbuf != _null)
            g_object_unref(pixbuf);
    }
}

// Gives the X11 id of the client area, realising it if need be, so a hidden window can have one as
// well. 0 means an unknown window or no native one.
_qword GtkWindowSystem::NativeId(WindowHandle window) const
{
    const Window* found = Find(window);
    if (found == _null)
        return 0;
    gtk_widget_realize(found->mClient);
    GdkWindow* native = gtk_widget_get_window(found->mClient);
    // GDK may keep a child window on its own side without an X11 counterpart; this call makes it a
    // real one.
    if (native == _null || !gdk_window_ensure_native(native))
        return 0;
    // The game loader reaches the window through a connection of its own: the requests that made
    // it must have reached the server first, not wait in this connection's buffer for the next
    // turn of the loop.
    if (!found->mNativeKnown) {
        // Its size too: a window made in this turn of the loop, or in a hidden parent, is not laid
        // out yet, and a game sizes its drawing by the window it is given.
        int width = found->mRect.Width(), height = found->mRect.Height();
        if (width > 0 && height > 0 && (gdk_window_get_width(native) != width || gdk_window_get_height(native) != height))
            gdk_window_resize(native, width, height);
        // Waits for the server to have handled all requests so far. That is a round trip, so
        // mNativeKnown limits it to the first call for a window.
        gdk_display_sync(gdk_window_get_display(native));
        found->mNativeKnown = true;
    }
    return gdk_x11_window_get_xid(native);
}

// Without a realised shell the middle of the recorded rectangle picks the monitor: edges 1920 and
// 2720 give 2320, which is on the second of two screens 1920 wide.
WindowRect GtkWindowSystem::MonitorWorkArea(const Window& window) const
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = _null;
    GdkWindow* native = window.mShell != _null ? gtk_widget_get_window(window.mShell) : _null;
    if (native != _null)
        monitor = gdk_display_get_monitor_at_window(display, native);
    else
        monitor = gdk_display_get_monitor_at_point(display, (window.mRect.mLeft + window.mRect.mRight) / 2,
                                                   (window.mRect.mTop + window.mRect.mBottom) / 2);
    if (monitor == _null)
        return WorkArea();
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return FromGdk(area);
}

// Rounds to whole hertz, so 59940 becomes 60 and 143856 becomes 144. 0 means that the rate is not
// known.
unsigned GtkWindowSystem::RefreshRate(WindowHandle window) const
{
    const Window* top = Find(TopLevel(window));
    GdkWindow* native = top != _null && top->mShell != _null ? gtk_widget_get_window(top->mShell) : _null;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = native != _null ? gdk_display_get_monitor_at_window(display, native)
                                          : gdk_display_get_primary_monitor(display);
    // GDK gives millihertz.
    return monitor != _null ? unsigned((gdk_monitor_get_refresh_rate(monitor) + 500) / 1000) : 0;
}

WindowRect GtkWindowSystem::MaximisedArea(const WindowRecord& window) const
{
    return MonitorWorkArea(Native(window));
}

// The same height by which ApplyGeometry moves the children down, so the two must stay in step.
int GtkWindowSystem::MenuBarSpace(const WindowRecord& record) const
{
    return MenuBarHeight(Native(record));
}

// The base class goes first: it may refuse, and ApplyShellStyle reads the insets from the record
// to choose between its own frame and the manager's.
bool GtkWindowSystem::SetFrameInsets(WindowHandle handle, const WindowRect& insets)
{
    if (!WindowSystemBase::SetFrameInsets(handle, insets))
        return false;
    Window* window = Find(handle);
    SetClientAreaFrame(window->mClient, insets.mLeft, insets.mTop, insets.mRight, insets.mBottom);
    ApplyShellStyle(*window);
    return true;
}

// Called after a bar was added, grew or was removed, with mMenuBar already up to date. The outer
// size stays the same, so GTK's own reports would not tell the window that its client area
// changed; hence the size message posted here.
void GtkWindowSystem::OnMenuBarChanged(WindowHandle handle, Window& window)
{
    SetClientAreaBar(window.mClient, window.mMenuBar);
    // The space below the bar is the client area: the children go below it.
    for (WindowHandle child : window.mChildren)
        ApplyGeometry(*Find(child));
    int width = 0, height = 0;
    GetClientSize(handle, width, height);
    Post(handle, _MSG_SIZE, window.mPlacement == WindowPlacement::_MAXIMISED ? _SIZE_MAXIMISED : _SIZE_RESTORED,
         PackPair(width, height));
}

// The record already has its new placement, and the one it had before comes as an argument. Hiding
// and minimising finish inside the switch; the other commands go on to the shared steps that show
// the window and, if wanted, activate it.
void GtkWindowSystem::OnShown(WindowRecord& record, ShowCommand command, WindowPlacement before, bool activate)
{
    Window& window = Native(record);
    GtkWindow* shell = window.mShell != _null ? GTK_WINDOW(window.mShell) : _null;
    switch (command) {
    case ShowCommand::_HIDE:
        ApplyVisibility(window);
        return;
    case ShowCommand::_MINIMISE:
        if (shell != _null && HasWindowManager()) {
            ApplyVisibility(window);
            gtk_window_iconify(shell);
        } else if (shell != _null) {
            // With no manager to iconify it, the window is simply unmapped. The mark keeps
            // ApplyVisibility from showing it until a restore or a maximise clears it.
            window.mUnmappedMinimised = true;
            ApplyVisibility(window);
        }
        return;
    case ShowCommand::_MAXIMISE:
        if (before != WindowPlacement::_MAXIMISED) {
            window.mUnmappedMinimised = false;
            // A manager does the maximising itself; without one, and for a child, the recorded
            // rectangle is applied directly.
            if (shell != _null && HasWindowManager())
                gtk_window_maximize(shell);
            else
                ApplyGeometry(window);
        }
        break;
    case ShowCommand::_RESTORE:
        // Only a maximised window goes back to its normal rectangle; a minimised one keeps its own.
        if (before == WindowPlacement::_MAXIMISED) {
            if (shell != _null && HasWindowManager())
                gtk_window_unmaximize(shell);
            ApplyGeometry(window);
        }
        // Clearing the mark is enough here, as ApplyVisibility below maps the window again. Only a
        // manager's minimising has to be undone with a deiconify.
        if (shell != _null && window.mUnmappedMinimised)
            window.mUnmappedMinimised = false;
        else if (shell != _null && HasWindowManager())
            gtk_window_deiconify(shell);
        break;
    case ShowCommand::_SHOW:
    case ShowCommand::_SHOW_NO_ACTIVATE:
        break;
    }
    // GTK focuses a window when it is mapped unless told otherwise. The setting is off just for
    // the call below and then on again, so a later showing may take the focus.
    if (shell != _null && !activate)
        gtk_window_set_focus_on_map(shell, FALSE);
    ApplyVisibility(window);
    if (shell != _null && !activate)
        gtk_window_set_focus_on_map(shell, TRUE);
    if (activate && window.mParent == 0 && shell != _null)
        Present(shell);
}

// The smallest rectangle around all monitors: 1920 by 1080 at 0, 0 and 1280 by 1024 at 1920, 0
// give 0, 0, 3200, 1080. Parts of it may lie on no monitor.
WindowRect GtkWindowSystem::ScreenRect() const
{
    GdkDisplay* display = gdk_display_get_default();
    WindowRect screen;
    for (int i = 0; i < gdk_display_get_n_monitors(display); i++) {
        GdkRectangle geometry;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &geometry);
        WindowRect part = FromGdk(geometry);
        // The first monitor replaces the starting value; merging with it could pull in a corner
        // that no monitor covers.
        if (i == 0) {
            screen = part;
            continue;
        }
        screen.mLeft = std::min(screen.mLeft, part.mLeft);
        screen.mTop = std::min(screen.mTop, part.mTop);
        screen.mRight = std::max(screen.mRight, part.mRight);
        screen.mBottom = std::max(screen.mBottom, part.mBottom);
    }
    return screen;
}

// A display need not name a primary monitor. The first one then serves, and with none at all the
// screen rectangle.
WindowRect GtkWindowSystem::WorkArea() const
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == _null && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor == _null)
        return ScreenRect();
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return FromGdk(area);
}

// Window 0 means that the focus goes nowhere: the shell of the previous window loses its focus
// widget but is not otherwise touched.
void GtkWindowSystem::OnFocusChanged(WindowHandle window, WindowHandle previous)
{
    if (window == 0) {
        if (const Window* focused = Find(TopLevel(previous)); focused != _null && focused->mShell != _null)
            gtk_window_set_focus(GTK_WINDOW(focused->mShell), _null);
        return;
    }
    const Window* found = Find(window);
    // In a page window the browser widget takes the keys, the client area around it being only its
    // container.
    GtkWidget* target = found->mPage != _null ? found->mPage->Widget() : found->mClient;
    gtk_widget_grab_focus(target);
    const Window* top = Find(TopLevel(window));
    // The focus widget is set first, so the keyboard lands there once the shell is active. A shell
    // already active is not presented again.
    if (top->mShell != _null && top->mShown && !gtk_window_is_active(GTK_WINDOW(top->mShell)))
        Present(GTK_WINDOW(top->mShell));
}

void GtkWindowSystem::OnForeground(WindowRecord& record)
{
    // Presenting a hidden GTK window would show it, so mShown is tested first.
    Window& top = Native(record);
    if (top.mShell != _null && top.mShown)
        Present(GTK_WINDOW(top.mShell));
}

void GtkWindowSystem::Update(WindowHandle window)
{
    const Window* top = Find(TopLevel(window));
    if (top == _null || top->mShell == _null || !gtk_widget_get_mapped(top->mShell))
        return;
    // Paints the whole top-level window now, as a frame of its own, without running the loop. A
    // window changed in this turn of the loop (a child put in) is laid out again in its present
    // size first, as the frame clock would; GTK refuses to draw a widget waiting for that.
    GtkAllocation current;
    gtk_widget_get_allocation(top->mShell, &current);
    GtkRequisition minimum;
    // The result is not needed: GTK expects a widget to be asked for its size before it is given
    // one.
    gtk_widget_get_preferred_size(top->mShell, &minimum, _null);
    gtk_widget_size_allocate(top->mShell, &current);
    GdkWindow* native = gtk_widget_get_window(top->mShell);
    cairo_rectangle_int_t whole = {0, 0, gdk_window_get_width(native), gdk_window_get_height(native)};
    cairo_region_t* region = cairo_region_create_rectangle(&whole);
    // Drawing goes to a buffer that appears as a whole when the frame ends. GDK owns the context,
    // so only the region is freed here.
    GdkDrawingContext* context = gdk_window_begin_draw_frame(native, region);
    gtk_widget_draw(top->mShell, gdk_drawing_context_get_cairo_context(context));
    gdk_window_end_draw_frame(native, context);
    cairo_region_destroy(region);
    // Sends the drawing to the server now, since the caller may be busy for a while before the
    // loop runs again.
    gdk_display_flush(gdk_display_get_default());
}

void GtkWindowSystem::Flash(WindowHandle window)
{
    const Window* top = Find(TopLevel(window));
    // The hint stays until the window is activated.
    if (top != _null && top->mShell != _null && !gtk_window_is_active(GTK_WINDOW(top->mShell)))
        gtk_window_set_urgency_hint(GTK_WINDOW(top->mShell), TRUE);
}

// Only marks the client for drawing; it is painted when the loop next reaches a frame. Update is
// the way to paint at once.
void GtkWindowSystem::Invalidate(WindowHandle window)
{
    if (const Window* found = Find(window))
        gtk_widget_queue_draw(found->mClient);
}

void GtkWindowSystem::OnCursorChanged(WindowRecord& window)
{
    GtkWindowEvents::ApplyCursor(Native(window));
}

// Never blocks, and stops early as soon as GLib has nothing left to dispatch.
void GtkWindowSystem::RunReady()
{
    // Bounded: a source that is always ready must not keep the caller here.
    for (int i = 0; i < 64 && g_main_context_iteration(_null, FALSE); i++) {
    }
}

// Messages already waiting go before new events. After a Wait, which has just run the loop, one
// call is skipped: Wait, then a PumpEvents that only clears the mark, then one that runs the loop
// again.
void GtkWindowSystem::PumpEvents()
{
    if (!HasReadyMessage() && !mJustWaited)
        RunReady();
    mJustWaited = false;
}

InstanceClaim GtkWindowSystem::ClaimInstance(StringPtr name, StringPtr commandLine, HandOverReceiver onHandOver,
                                             _dword patience)
{
    InstanceClaim claim = InstanceClaim::_FAILED;
    // Set before the claim, so that a command line handed over as soon as the name is held finds
    // its receiver.
    SetHandOverReceiver(onHandOver);
    // A call from the bus arrives inside the GLib loop: it is queued like any event.
    if (mBusInstance.Claim(name, commandLine, [this](const String& line) { PostHandOver(line); }, patience, claim))
        return claim;
    // The bus gave no verdict, so the base class's way of claiming decides.
    return WindowSystemBase::ClaimInstance(name, commandLine, std::move(onHandOver), patience);
}

// Sleeps until a message is ready or the time is up, but no longer than to the next timer. With
// nothing to wait for it still gives GLib a turn, so that a busy launcher does not starve its
// events.
void GtkWindowSystem::Wait(_dword milliseconds)
{
    milliseconds = UntilNextTimer(milliseconds);
    mJustWaited = true;
    if (HasReadyMessage() || milliseconds == 0) {
        RunReady();
        return;
    }
    // Blocks in the GLib loop: X events, D-Bus calls, the browser and this wake-up all end the wait.
    bool timedOut = false;
    guint wakeUp = g_timeout_add(
        milliseconds,
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    // An event that leaves no message ready does not end the wait; the loop goes back to blocking.
    while (!timedOut && !HasReadyMessage())
        g_main_context_iteration(_null, TRUE);
    // The wake-up writes to a local variable, so it must not outlive this call. If it has fired it
    // has removed itself and its id is no longer valid.
    if (!timedOut)
        g_source_remove(wakeUp);
}

// Only a top-level window can have a bar, and the first item creates it. A usable picture takes
// the place of the caption.
bool GtkWindowSystem::AddMenuBarItem(WindowHandle window, int id, StringPtr caption, const ImagePtr& picture,
                                     bool rightJustify)
{
    Window* found = Find(window);
    if (found == _null || found->mShell == _null)
        return false;
    if (found->mMenuBar == _null) {
        // Right-justified items gather in a second bar at the right end, in the order added.
        // It lies inside the frame the window's record draws, above the client area.
        found->mMenuBar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        found->mMenuLeft = gtk_menu_bar_new();
        found->mMenuRight = gtk_menu_bar_new();
        // The left bar takes all the spare width, which pushes the other one to the right end.
        gtk_box_pack_start(GTK_BOX(found->mMenuBar), found->mMenuLeft, TRUE, TRUE, 0);
        gtk_box_pack_end(GTK_BOX(found->mMenuBar), found->mMenuRight, FALSE, FALSE, 0);
        gtk_fixed_put(GTK_FIXED(found->mClient), found->mMenuBar, 0, 0);
        gtk_widget_show_all(found->mMenuBar);
    }
    GtkWidget* item = _null;
    if (GdkPixbuf* pixbuf = PixbufFromImage(picture)) {
        item = gtk_menu_item_new();
        gtk_container_add(GTK_CONTAINER(item), gtk_image_new_from_pixbuf(pixbuf));
        // The image widget has its own reference to the pixbuf, so this one can go.
        g_object_unref(pixbuf);
    } else {
        item = gtk_menu_item_new_with_label(NarrowText(caption).c_str());
    }
    g_object_set_data(G_OBJECT(item), "vexel-window", GUINT_TO_POINTER(window));
    g_object_set_data(G_OBJECT(item), "vexel-command", GINT_TO_POINTER(id));
    g_signal_connect(item, "activate", G_CALLBACK(OnMenuItemActivate), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(rightJustify ? found->mMenuRight : found->mMenuLeft), item);
    gtk_widget_show_all(item);
    // An item may make the bar taller.
    OnMenuBarChanged(window, *found);
    return true;
}

bool GtkWindowSystem::RemoveMenuBar(WindowHandle window)
{
    Window* found = Find(window);
    if (found == _null || found->mMenuBar == _null)
        return false;
    // Destroying the box takes both bars and their items with it. The pointers are cleared before
    // OnMenuBarChanged, which measures the bar through mMenuBar and must find none.
    gtk_widget_destroy(found->mMenuBar);
    found->mMenuBar = found->mMenuLeft = found->mMenuRight = _null;
    OnMenuBarChanged(window, *found);
    return true;
}

// The key is cut to its valid bits first, so that the check, the grab and the record all use the
// same value. It is recorded only after the grab succeeded; a key that is taken or refused leaves
// no trace.
bool GtkWindowSystem::RegisterHotKey(WindowHandle window, int id, _dword key)
{
    key &= _HOTKEY_BITS;
    if (!HotKeyFree(window, id, key) || !mGrabs->Grab(key))
        return false;
    AddHotKey(window, id, key);
    return true;
}

bool GtkWindowSystem::UnregisterHotKey(WindowHandle window, int id)
{
    // The record gives back the key to release; 0 means that this window has no hot key with that
    // id.
    _dword key = RemoveHotKey(window, id);
    if (key == 0)
        return false;
    mGrabs->Ungrab(key);
    return true;
}

// One icon to a window: a second call fails until RemoveTrayIcon. The tip is cut to _MAX_TRAY_TIP
// characters, and a window without an icon of its own uses the program's.
bool GtkWindowSystem::AddTrayIcon(WindowHandle window, StringPtr tip)
{
    Window* found = Find(window);
    if (found == _null || found->mTray != _null)
        return false;
    String cut(tip.Text(), int(std::min(tip.Length(), _MAX_TRAY_TIP)));
    ImagePtr icon = found->mIcon != _null ? found->mIcon : LoadResourceImage(_PROGRAM_ICON);
    // A click arrives as a posted message that looks like a left button press on the icon. The
    // callback keeps the handle, not the record.
    found->mTray = GtkTrayIcon::Create(cut, icon, [this, window] { Post(window, _MSG_TRAY, 0, _MSG_LBUTTON_DOWN); });
    return found->mTray != _null;
}

bool GtkWindowSystem::RemoveTrayIcon(WindowHandle window)
{
    Window* found = Find(window);
    if (found == _null || found->mTray == _null)
        return false;
    found->mTray.reset();
    return true;
}

String GtkWindowSystem::TrayBusName(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null && found->mTray != _null ? found->mTray->BusName() : String();
}

// Shows the question and returns only when it is answered. Meanwhile gtk_dialog_run turns the GLib
// loop, so timers and other events go on being handled inside this call.
QuestionAnswer GtkWindowSystem::Ask(WindowHandle owner, StringPtr text, StringPtr caption, QuestionButtons buttons,
                                    QuestionIcon icon)
{
    // The box belongs to the application window the owner lies in or over: a tool window tied to
    // an owner (a pop-up page over the launcher window) hands the box on to that owner.
    const Window* top = Find(TopLevel(owner));
    // Climbs one owner at a time and stops at a window that is tied to none, so a pop-up over a
    // pop-up still ends at the launcher window.
    while (top != _null && top->mShell != _null && gtk_window_get_transient_for(GTK_WINDOW(top->mShell)) != _null &&
           Find(TopLevel(top->mOwner)) != _null)
        top = Find(TopLevel(top->mOwner));
    GtkWindow* parent = top != _null && top->mShell != _null ? GTK_WINDOW(top->mShell) : _null;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    switch (icon) {
    case QuestionIcon::_NONE: type = GTK_MESSAGE_OTHER; break;
    case QuestionIcon::_INFORMATION: type = GTK_MESSAGE_INFO; break;
    case QuestionIcon::_QUESTION: type = GTK_MESSAGE_QUESTION; break;
    case QuestionIcon::_WARNING: type = GTK_MESSAGE_WARNING; break;
    case QuestionIcon::_ERROR: type = GTK_MESSAGE_ERROR; break;
    }
    GtkButtonsType shown = buttons == QuestionButtons::_OK          ? GTK_BUTTONS_OK
                           : buttons == QuestionButtons::_OK_CANCEL ? GTK_BUTTONS_OK_CANCEL
                                                                    : GTK_BUTTONS_YES_NO;
    // The text goes in through a %s format, so a percent sign in it is shown as it is.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               type, shown, "%s", NarrowText(text).c_str());
    if (dialog == _null)
        return QuestionAnswer::_FAILED;
    gtk_window_set_title(GTK_WINDOW(dialog), NarrowText(caption).c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // A hidden parent has no useful place on the screen, so the box is then centred there instead.
    gtk_window_set_position(GTK_WINDOW(dialog), parent != _null && gtk_widget_get_visible(GTK_WIDGET(parent))
                                                    ? GTK_WIN_POS_CENTER_ON_PARENT
                                                    : GTK_WIN_POS_CENTER);
    // Shown in answer to the player's last input: managers that keep new windows from taking the
    // focus away let this one have it.
    gtk_widget_realize(dialog);
    GdkDisplay* display = gtk_widget_get_display(dialog);
    guint32 userTime = GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_user_time(display) : GDK_CURRENT_TIME;
    // The time is a property of the native window, hence the realise above. A time of 0 is left
    // out because it would ask the manager not to focus the window when it appears.
    if (GDK_IS_X11_DISPLAY(display) && userTime != 0)
        gdk_x11_window_set_user_time(gtk_widget_get_window(dialog), userTime);
    gtk_widget_show(dialog);
    gtk_window_present_with_time(GTK_WINDOW(dialog), userTime);
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    switch (response) {
    case GTK_RESPONSE_OK: return QuestionAnswer::_OK;
    case GTK_RESPONSE_CANCEL: return QuestionAnswer::_CANCEL;
    case GTK_RESPONSE_YES: return QuestionAnswer::_YES;
    case GTK_RESPONSE_NO: return QuestionAnswer::_NO;
    // Escape or the close button on a Yes and No question, for instance, counts as No.
    default:
        // Closed without a button: the answer that does nothing.
        return buttons == QuestionButtons::_OK          ? QuestionAnswer::_OK
               : buttons == QuestionButtons::_OK_CANCEL ? QuestionAnswer::_CANCEL
                                                        : QuestionAnswer::_NO;
    }
}

// False when the handle is no page, when the page has no browser, or when the address is empty.
bool GtkWindowSystem::Navigate(WindowHandle page, StringPtr url)
{
    const Window* found = FindPage(page);
    return found != _null && found->mPage != _null && !url.IsEmpty() && found->mPage->Navigate(url);
}

bool GtkWindowSystem::Reload(WindowHandle page)
{
    const Window* found = FindPage(page);
    return found != _null && found->mPage != _null && found->mPage->Reload();
}

bool GtkWindowSystem::StopLoading(WindowHandle page)
{
    const Window* found = FindPage(page);
    return found != _null && found->mPage != _null && found->mPage->Stop();
}

String GtkWindowSystem::PageURL(WindowHandle page) const
{
    const Window* found = FindPage(page);
    return found != _null && found->mPage != _null ? found->mPage->URL() : String();
}

// A page without a browser reports the state of one that has not begun to load.
PageReadyState GtkWindowSystem::ReadyState(WindowHandle page) const
{
    const Window* found = FindPage(page);
    return found != _null && found->mPage != _null ? found->mPage->ReadyState() : PageReadyState::_UNINITIALISED;
}

bool GtkWindowSystem::DisablePageFeatures(WindowHandle page, _dword features)
{
    Window* found = Find(page);
    if (found == _null || found->mKind != WindowKind::_PAGE)
        return false;
    // Features can only be taken away here: 7 with 2 disabled leaves 5. The record changes even
    // when there is no browser to tell, and that still counts as success.
    found->mFeatures &= ~features;
    return found->mPage == _null || found->mPage->DisableFeatures(features);
}

bool GtkWindowSystem::GetPageParams(WindowHandle page, Array<PageParam>& params) const
{
    const Window* found = FindPage(page);
    if (found == _null)
        return false;
    // A page without a browser succeeds and leaves params as it was; only a handle that is no page
    // fails.
    return found->mPage == _null || found->mPage->GetParams(params);
}

// This and the three setters below go to static functions of GtkWebView, so they hold for the
// browser as a whole and not for one window.
void GtkWindowSystem::SetPageStorage(StringPtr dataDirectory, StringPtr cookieFile, StringPtr cacheDirectory)
{
    GtkWebView::SetStorage(dataDirectory, cookieFile, cacheDirectory);
}

void GtkWindowSystem::SetPageOrigins(const Array<String>& addresses)
{
    GtkWebView::SetOperatorOrigins(addresses);
}

void GtkWindowSystem::SetPageErrorLook(_dword background, _dword text, StringPtr operatorPage)
{
    GtkWebView::SetErrorLook(background, text, operatorPage);
}

void GtkWindowSystem::SetPageCompositing(bool on)
{
    GtkWebView::SetCompositing(on);
}

bool GtkWindowSystem::QueryPageCookies(StringPtr url, CookieAnswer answer)
{
    if (!answer)
        return false;
    // The cookies may come after this object has gone. The weak pointer has then expired and the
    // answer is dropped without touching the object.
    std::weak_ptr<bool> alive = mAlive;
    return GtkWebView::QueryCookies(url, [this, alive, answer = std::move(answer)](const Array<PageCookie>& cookies) {
        // The answer is not called from inside the browser's callback but queued with PostCall,
        // and it takes its own copy of the cookies along.
        if (alive.lock())
            PostCall([answer, cookies] { answer(cookies); });
    });
}

// Going through NativeId realises the window and gives it its size first, so painting can be asked
// for before the window has been laid out.
bool GtkWindowSystem::PaintNative(WindowHandle window, const NativePaint& paint)
{
    return PaintX11Window(NativeId(window), [&](cairo_t* cr, int width, int height) { paint(cr, width, height); });
}

} // namespace Vexel
