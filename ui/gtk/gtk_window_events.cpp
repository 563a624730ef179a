/*
 * Turns the GTK signals of a window's client widget and of its top-level shell into the window
 * system's messages. ConnectClient and ConnectShell attach the handlers with the window system as
 * their data, and each handler finds its window through the handle stored in the widget. Input,
 * focus and close are posted to the queue, while painting and hit tests run the window procedure
 * at once. A press decides by hit test between a click, a caption move and a border resize; the
 * choice is kept in the window record, where later motion and release events pick it up.
 */
#include "ui/gtk/gtk_window_events.h"

#include "ui/gtk/virtual_key.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// X11 names a constant so.
#undef CursorShape

#include <algorithm>

namespace Vexel {

namespace {

// A widget without the stored value gives handle 0, since missing object data reads as a null
// pointer.
WindowHandle HandleOf(GtkWidget* widget)
{
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), "vexel-window"));
}

// The signals carry the window system as a bare pointer with no reference held, so it has to
// outlive every widget connected to it.
GtkWindowSystem& System(gpointer data)
{
    return *static_cast<GtkWindowSystem*>(data);
}

// A pointer position in the client area, from the screen position: the event may come from a
// child's window.
void ClientPoint(GtkWidget* client, double rootX, double rootY, int& x, int& y)
{
    // With the client's origin at 100,50 on the screen, a pointer at 130.7,60 becomes 30,10. A
    // pointer left of or above the client gives negative values. The client must be realized, as
    // it has no GdkWindow to ask before that.
    int originX = 0, originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(client), &originX, &originY);
    x = int(rootX) - originX;
    y = int(rootY) - originY;
}

// A window manager that moves and sizes windows when asked; without one the drag runs here.
bool WindowManagerDrags()
{
    // The X11 test comes first because the hint may only be asked of an X11 screen. On any other
    // backend the answer is false and the drag goes through StartDrag and OnMotion.
    GdkScreen* screen = gdk_screen_get_default();
    return GDK_IS_X11_SCREEN(screen) &&
           gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_MOVERESIZE"));
}

// The rectangle a drag of the caption or a border makes of the start rectangle.
WindowRect Dragged(std::intptr_t hit, WindowRect rect, int dx, int dy, int minWidth, int minHeight)
{
    // A caption drag shifts all four sides by the same amount, so the size stays and the minimum
    // plays no part.
    if (hit == _HIT_CAPTION)
        return WindowRect{rect.mLeft + dx, rect.mTop + dy, rect.mRight + dx, rect.mBottom + dy};
    // A minimum of zero or less counts as 1, so a resize never gives an empty or inverted
    // rectangle.
    minWidth = std::max(1, minWidth);
    minHeight = std::max(1, minHeight);
    // The opposite side stays fixed and the minimum stops the dragged one. With left 100, right
    // 400 and a minimum width of 200, a dx of 150 asks for 250 but the left side stops at 200.
    if (hit == _HIT_LEFT || hit == _HIT_TOP_LEFT || hit == _HIT_BOTTOM_LEFT)
        rect.mLeft = std::min(rect.mLeft + dx, rect.mRight - minWidth);
    if (hit == _HIT_RIGHT || hit == _HIT_TOP_RIGHT || hit == _HIT_BOTTOM_RIGHT)
        rect.mRight = std::max(rect.mRight + dx, rect.mLeft + minWidth);
    // A corner passes one horizontal and one vertical test, so both axes change; a plain border
    // passes just one.
    if (hit == _HIT_TOP || hit == _HIT_TOP_LEFT || hit == _HIT_TOP_RIGHT)
        rect.mTop = std::min(rect.mTop + dy, rect.mBottom - minHeight);
    if (hit == _HIT_BOTTOM || hit == _HIT_BOTTOM_LEFT || hit == _HIT_BOTTOM_RIGHT)
        rect.mBottom = std::max(rect.mBottom + dy, rect.mTop + minHeight);
    return rect;
}

// Only border and corner hits should come here: the bottom right corner shares the default branch
// with any other value. OnButtonPress has dealt with nowhere, client and caption before it asks.
GdkWindowEdge EdgeOf(std::intptr_t hit)
{
    switch (hit) {
    case _HIT_LEFT: return GDK_WINDOW_EDGE_WEST;
    case _HIT_RIGHT: return GDK_WINDOW_EDGE_EAST;
    case _HIT_TOP: return GDK_WINDOW_EDGE_NORTH;
    case _HIT_TOP_LEFT: return GDK_WINDOW_EDGE_NORTH_WEST;
    case _HIT_TOP_RIGHT: return GDK_WINDOW_EDGE_NORTH_EAST;
    case _HIT_BOTTOM: return GDK_WINDOW_EDGE_SOUTH;
    case _HIT_BOTTOM_LEFT: return GDK_WINDOW_EDGE_SOUTH_WEST;
    default: return GDK_WINDOW_EDGE_SOUTH_EAST;
    }
}

} // namespace

// The return values follow GTK's rule for events: TRUE ends the handling, FALSE lets other
// handlers and the parent widgets have the event.
struct GtkWindowEventHandlers {
    using Window = GtkWindowSystem::Window;

    // Null once the window is gone. A handler that runs a window procedure looks the window up
    // again afterwards instead of keeping the earlier pointer.
    static Window* Find(gpointer data, GtkWidget* widget) { return System(data).Find(HandleOf(widget)); }

    // Asks the window procedure directly, because the press handler needs the answer before it can
    // go on. The procedure may do anything meanwhile, so a Window pointer fetched before this call
    // must not be used after it.
    static std::intptr_t HitTest(GtkWindowSystem& system, WindowHandle handle, int x, int y)
    {
        const Window* window = system.Find(handle);
        std::intptr_t result = _HIT_CLIENT;
        IWindowProcedure* procedure = window != _null ? window->mProcedure : _null;
        // A window that does not answer is all client area.
        if (procedure == _null || !procedure->OnMessage(WindowMessage{handle, _MSG_HIT_TEST, 0, PackPair(x, y)}, result))
            return _HIT_CLIENT;
        return result;
    }

    // A child window has no shell of its own, so moves, resizes and the active check go to the
    // shell of the top-level window above it. Null when that window is gone.
    static GtkWidget* ShellOf(GtkWindowSystem& system, WindowHandle handle)
    {
        const Window* top = system.Find(system.TopLevel(handle));
        return top != _null ? top->mShell : _null;
    }

    // Paints in one of three ways: straight into GTK's context for a plain window, onto a cleared
    // context when a compositor shows alpha, or through an offscreen image whose alpha is also cut
    // into the window's shape.
    static gboolean OnDraw(GtkWidget* client, cairo_t* cr, gpointer data)
    {
        GtkWindowSystem& system = System(data);
        WindowHandle handle = HandleOf(client);
        Window* window = system.Find(handle);
        if (window == _null || window->mProcedure == _null)
            return FALSE;
        // The layered style counts only on a window with its own shell; a child that carries it is
        // painted the plain way.
        bool layered = (window->mExStyle & _EXSTYLE_LAYERED) != 0 && window->mShell != _null;
        if (!layered) {
            // The cairo context travels as the message's first parameter and is meant for this
            // call only, which is why painting is sent and not posted.
            system.Send(handle, _MSG_PAINT, std::uintptr_t(cr), 0);
            return FALSE;
        }
        GdkScreen* screen = gtk_widget_get_screen(client);
        // Both are needed: a visual with an alpha channel and a compositor that is running now.
        // The test is made at every draw, so a compositor that starts or stops is noticed at the
        // next one.
        if (gdk_visual_get_depth(gtk_widget_get_visual(window->mShell)) == 32 && gdk_screen_is_composited(screen)) {
            // The compositor shows the painted alpha: start from a clear window.
            cairo_save(cr);
            // The save and restore around this keep the clear operator from the window's own
            // painting, which would otherwise erase instead of draw.
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_restore(cr);
            system.Send(handle, _MSG_PAINT, std::uintptr_t(cr), 0);
            return FALSE;
        }
        // No compositor: the painted alpha becomes the window's shape. The frame is painted in an image made
        // for the display (on X, memory the server reads directly), so it goes over without another copy.
        int width = gtk_widget_get_allocated_width(client), height = gtk_widget_get_allocated_height(client);
        // A new image surface starts fully transparent, so it needs no clearing before the window
        // paints.
        cairo_surface_t* surface =
            cairo_surface_create_similar_image(cairo_get_target(cr), CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* offscreen = cairo_create(surface);
        system.Send(handle, _MSG_PAINT, std::uintptr_t(offscreen), 0);
        cairo_destroy(offscreen);
        // The window may have been destroyed while it painted, so the old pointer is dropped and
        // the handle looked up again.
        window = system.Find(handle);
        // A shape set explicitly on the window wins; the painted alpha shapes it only when there
        // is none.
        if (window != _null && window->mShape.Length() == 0) {
            // GDK counts a pixel as inside when it is more than half opaque, so soft edges turn
            // into a hard outline here.
            cairo_region_t* shape = gdk_cairo_region_create_from_surface(surface);
            // Comparing with the last region avoids setting the same shape again for each frame.
            if (window->mAlphaShape == _null || !cairo_region_equal(shape, window->mAlphaShape)) {
                if (window->mAlphaShape != _null)
                    cairo_region_destroy(window->mAlphaShape);
                // The window record takes over the region, which is why the old one is destroyed
                // first and the new one is not freed here.
                window->mAlphaShape = shape;
                system.ApplyShape(*window);
            } else {
                // Nothing took the new region, so it is freed here.
                cairo_region_destroy(shape);
            }
        }
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        // Once the server has read the frame, cairo can give the shared memory back at once; otherwise it
        // stays mapped, a whole frame's worth, until something else is uploaded.
        cairo_surface_flush(surface);
        // This gives up only the local reference; the context holds its own for as long as the
        // surface is its source.
        cairo_surface_destroy(surface);
        return FALSE;
    }

    // Handles the primary button only. The hit test picks the path: nowhere passes the event on,
    // client posts a click, caption arms a move or toggles maximised, and a border starts a
    // resize.
    static gboolean OnButtonPress(GtkWidget* client, GdkEventButton* event, gpointer data)
    {
        GtkWindowSystem& system = System(data);
        WindowHandle handle = HandleOf(client);
        if (system.Find(handle) == _null || event->button != GDK_BUTTON_PRIMARY)
            return FALSE;
        // GDK reports a double click as press, release, press and then the double press. A triple
        // press is swallowed here, as its single presses have already been handled.
        if (event->type != GDK_BUTTON_PRESS && event->type != GDK_2BUTTON_PRESS)
            return TRUE;
        int x = 0, y = 0;
        ClientPoint(client, event->x_root, event->y_root, x, y);
        GtkWidget* shell = ShellOf(system, handle);
        // Only a single press asks for activation, so the double press that follows does not ask
        // again. It is posted ahead of the click itself.
        if (event->type == GDK_BUTTON_PRESS && shell != _null && !gtk_window_is_active(GTK_WINDOW(shell)))
            system.Post(handle, _MSG_MOUSE_ACTIVATE, 0, 0);
        std::intptr_t hit = HitTest(system, handle, x, y);
        // The hit test ran the window procedure, which may have destroyed the window.
        Window* window = system.Find(handle);
        if (window == _null)
            return TRUE;
        if (hit == _HIT_NOWHERE)
            return FALSE;  // to the window below in this program, if any
        // A press on the caption or a border is news to the window before it moves or sizes it
        // (the main window closes its dialogs).
        if (hit != _HIT_CLIENT && event->type == GDK_BUTTON_PRESS)
            system.Post(handle, _MSG_NC_LBUTTON_DOWN, std::uintptr_t(hit), PackPair(x, y));
        if (hit == _HIT_CLIENT) {
            // Remembered so that OnButtonRelease posts a button-up only for a press that began in
            // the client area.
            window->mClientPress = true;
            window->mCaptionPress = false;
            // A double click in the client area therefore arrives as down, up, down, double, up.
            system.Post(handle, event->type == GDK_2BUTTON_PRESS ? _MSG_LBUTTON_DOUBLE : _MSG_LBUTTON_DOWN, 0,
                        PackPair(x, y));
            return TRUE;
        }
        if (hit == _HIT_CAPTION && event->type == GDK_2BUTTON_PRESS) {
            // The second press of the double click has armed a move; without this a small motion
            // afterwards would start dragging the window.
            window->mCaptionPress = false;
            // The window may take the double click itself (the main window maximises only above
            // its menu line); otherwise one that can be maximised is maximised or restored.
            std::intptr_t result = 0;
            IWindowProcedure* procedure = window->mProcedure;
            if (procedure != _null &&
                procedure->OnMessage(WindowMessage{handle, _MSG_LBUTTON_DOUBLE, 0, PackPair(x, y)}, result))
                return TRUE;
            // The procedure has just run, so the top-level window is looked up afresh by handle
            // and the earlier window pointer is not used again.
            WindowHandle topHandle = system.TopLevel(handle);
            const Window* top = system.Find(topHandle);
            if (top != _null && (top->mKind == WindowKind::_MAIN ||
                                 (top->mStyle & (_STYLE_MAXIMISE_BOX | _STYLE_SIZING_FRAME)) != 0))
                system.Show(topHandle, system.Placement(topHandle) == WindowPlacement::_MAXIMISED ? ShowCommand::_RESTORE
                                                                                                : ShowCommand::_MAXIMISE);
            return TRUE;
        }
        if (hit == _HIT_CAPTION) {
            // The move starts once the pointer leaves the drag threshold, so that a double click
            // still reaches the window.
            window->mCaptionPress = true;
            window->mPressX = event->x_root;
            window->mPressY = event->y_root;
            return TRUE;
        }
        // Only borders and corners are left here. Their single press has already started the
        // resize, so a double press must not start another.
        if (shell == _null || event->type != GDK_BUTTON_PRESS)
            return TRUE;
        // The window manager takes over the pointer for the rest of the resize; otherwise OnMotion
        // does the resizing from the state that StartDrag stores.
        if (WindowManagerDrags())
            gtk_window_begin_resize_drag(GTK_WINDOW(shell), EdgeOf(hit), int(event->button), int(event->x_root),
                                         int(event->y_root), event->time);
        else
            StartDrag(system, *window, handle, hit, event->x_root, event->y_root);
        return TRUE;
    }

    // Stores the pointer position and the top-level rectangle at the start. OnMotion works out
    // each step from these and not from the previous step, so rounding does not add up and a side
    // stopped by the minimum follows the pointer again once it comes back.
    static void StartDrag(GtkWindowSystem& system, Window& window, WindowHandle handle, std::intptr_t hit, double x,
                          double y)
    {
        // Any value other than nowhere tells OnMotion that a drag is running.
        window.mDragHit = hit;
        window.mPressX = x;
        window.mPressY = y;
        system.GetRect(system.TopLevel(handle), window.mDragStart);
    }

    static gboolean OnButtonRelease(GtkWidget* client, GdkEventButton* event, gpointer data)
    {
        GtkWindowSystem& system = System(data);
        WindowHandle handle = HandleOf(client);
        Window* window = system.Find(handle);
        if (window == _null || event->button != GDK_BUTTON_PRIMARY)
            return FALSE;
        // Every primary release ends an armed move and a running drag, wherever the press began.
        window->mCaptionPress = false;
        window->mDragHit = _HIT_NOWHERE;
        if (!window->mClientPress)
            return FALSE;
        window->mClientPress = false;
        int x = 0, y = 0;
        ClientPoint(client, event->x_root, event->y_root, x, y);
        system.Post(handle, _MSG_LBUTTON_UP, 0, PackPair(x, y));
        return TRUE;
    }

    // Works in stages: an armed caption press may become a move, a running drag moves or sizes the
    // top-level window, and anything else is reported as a mouse move.
    static gboolean OnMotion(GtkWidget* client, GdkEventMotion* event, gpointer data)
    {
        GtkWindowSystem& system = System(data);
        WindowHandle handle = HandleOf(client);
        Window* window = system.Find(handle);
        if (window == _null)
            return FALSE;
        // The button state is checked as well, since a release that went elsewhere would leave the
        // press armed.
        if (window->mCaptionPress && (event->state & GDK_BUTTON1_MASK) != 0 &&
            gtk_drag_check_threshold(client, int(window->mPressX), int(window->mPressY), int(event->x_root),
                                     int(event->y_root))) {
            // Disarmed before anything else, so one press starts at most one move, also when the
            // window turns out to be maximised and stays put.
            window->mCaptionPress = false;
            WindowHandle top = system.TopLevel(handle);
            GtkWidget* shell = ShellOf(system, handle);
            if (shell == _null || system.Placement(top) == WindowPlacement::_MAXIMISED)
                return TRUE;
            // Both ways start from the press position and not the current one, so the distance
            // used up by the threshold is not lost. Pressed at 500 and now at 510, the window's
            // first step is 10 to the right.
            if (WindowManagerDrags())
                gtk_window_begin_move_drag(GTK_WINDOW(shell), GDK_BUTTON_PRIMARY, int(window->mPressX),
                                           int(window->mPressY), event->time);
            else
                StartDrag(system, *window, handle, _HIT_CAPTION, window->mPressX, window->mPressY);
        }
        if (window->mDragHit != _HIT_NOWHERE) {
            // A motion without the button held means the release was missed, so the drag ends
            // here.
            if ((event->state & GDK_BUTTON1_MASK) == 0) {
                window->mDragHit = _HIT_NOWHERE;
                return TRUE;
            }
            WindowHandle top = system.TopLevel(handle);
            const Window* shell = system.Find(top);
            WindowRect rect = Dragged(window->mDragHit, window->mDragStart, int(event->x_root - window->mPressX),
                                      int(event->y_root - window->mPressY), shell->mMinWidth, shell->mMinHeight);
            system.Move(top, rect.mLeft, rect.mTop, rect.Width(), rect.Height());
            return TRUE;
        }
        int x = 0, y = 0;
        ClientPoint(client, event->x_root, event->y_root, x, y);
        // Only the newest position of a window waits in the queue.
        system.PostLatest(handle, _MSG_MOUSE_MOVE, 0, PackPair(x, y));
        return TRUE;
    }

    static gboolean OnLeave(GtkWidget* client, GdkEventCrossing*, gpointer data)
    {
        System(data).Post(HandleOf(client), _MSG_MOUSE_LEAVE, 0, 0);
        return FALSE;
    }

    // Does what needs a GdkWindow, which exists only from realization on.
    static void OnClientRealize(GtkWidget* client, gpointer data)
    {
        Window* window = Find(data, client);
        if (window == _null)
            return;
        // A child GdkWindow may otherwise share its parent's window on the display server; the
        // game host gets a native one of its own.
        if (window->mKind == WindowKind::_GAME_HOST)
            gdk_window_ensure_native(gtk_widget_get_window(client));
        // ApplyCursor does nothing before realization, so a cursor chosen earlier takes effect
        // here.
        GtkWindowEvents::ApplyCursor(*window);
        // A window with its own shell gets its shape in OnShellRealize instead.
        if (window->mShell == _null)
            System(data).ApplyShape(*window);
    }

    static void OnShellRealize(GtkWidget* shell, gpointer data)
    {
        if (Window* window = Find(data, shell))
            System(data).ApplyShape(*window);
    }

    // The event gives position and size, the rectangle wants edges: x 10 and width 300 make left
    // 10 and right 310. Returning FALSE leaves GTK its own handling of the new size.
    static gboolean OnConfigure(GtkWidget* shell, GdkEventConfigure* event, gpointer data)
    {
        System(data).OnConfigured(HandleOf(shell),
                                  WindowRect{event->x, event->y, event->x + event->width, event->y + event->height});
        return FALSE;
    }

    // Keeps mPlacement in step with the window manager. A placement that already matches the event
    // is left alone, so no second size message goes out.
    static gboolean OnWindowState(GtkWidget* shell, GdkEventWindowState* event, gpointer data)
    {
        GtkWindowSystem& system = System(data);
        WindowHandle handle = HandleOf(shell);
        Window* window = system.Find(handle);
        if (window == _null)
            return FALSE;
        bool iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        bool maximised = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        // Only what the window manager did on its own: what a call asked is known already.
        if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0) {
            if (iconified && window->mPlacement != WindowPlacement::_MINIMISED) {
                // Must come before the placement is overwritten, since it records whether the
                // window was maximised until now.
                window->mWasMaximised = window->mPlacement == WindowPlacement::_MAXIMISED;
                window->mPlacement = WindowPlacement::_MINIMISED;
                system.Post(handle, _MSG_SIZE, _SIZE_MINIMISED, 0);
            } else if (!iconified && window->mPlacement == WindowPlacement::_MINIMISED && !window->mUnmappedMinimised) {
                // Reached only when mUnmappedMinimised is off; while it is set, a cleared
                // iconified bit does not count as a restore. The same event tells whether the
                // window comes back maximised or normal.
                window->mPlacement = maximised ? WindowPlacement::_MAXIMISED : WindowPlacement::_NORMAL;
                system.Post(handle, _MSG_SIZE, maximised ? _SIZE_MAXIMISED : _SIZE_RESTORED,
                            PackPair(window->mRect.Width(), window->mRect.Height()));
            }
        }
        // Ignored while iconified, because the placement must stay minimised; the restore above
        // reads the maximised bit for itself.
        if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0 && !iconified) {
            if (maximised && window->mPlacement == WindowPlacement::_NORMAL) {
                // Keeps the last known rectangle as the one that belongs to the normal placement.
                window->mNormalRect = window->mRect;
                window->mPlacement = WindowPlacement::_MAXIMISED;
            } else if (!maximised && window->mPlacement == WindowPlacement::_MAXIMISED) {
                window->mPlacement = WindowPlacement::_NORMAL;
            }
        }
        return FALSE;
    }

    static gboolean OnFocusIn(GtkWidget* shell, GdkEventFocus*, gpointer data)
    {
        GtkWindowSystem& system = System(data);
        WindowHandle handle = HandleOf(shell);
        if (system.Find(handle) == _null)
            return FALSE;
        // The hint asks for the user's attention, which the window now has.
        gtk_window_set_urgency_hint(GTK_WINDOW(shell), FALSE);
        // A focus already on this window or one inside it is kept; only a focus elsewhere, or
        // none, moves to the shell's window.
        if (!system.IsWithin(system.mFocus, handle))
            system.mFocus = handle;
        system.Post(handle, _MSG_ACTIVATE, 1, 0);
        return FALSE;
    }

    static gboolean OnFocusOut(GtkWidget* shell, GdkEventFocus*, gpointer data)
    {
        GtkWindowSystem& system = System(data);
        WindowHandle handle = HandleOf(shell);
        if (system.Find(handle) == _null)
            return FALSE;
        // Cleared only if it lies within this window, so a focus that has already gone to another
        // top-level window survives a late focus-out.
        if (system.IsWithin(system.mFocus, handle))
            system.mFocus = 0;
        system.Post(handle, _MSG_ACTIVATE, 0, 0);
        return FALSE;
    }

    static gboolean OnDelete(GtkWidget* shell, GdkEvent*, gpointer data)
    {
        // The window's procedure decides; an unhandled close destroys the window.
        System(data).Post(HandleOf(shell), _MSG_CLOSE, 0, 0);
        // TRUE keeps GTK from destroying the shell by itself.
        return TRUE;
    }

    // Runs before GtkWindow's own key handling, so the window system hears of the key first and
    // the focused widget gets it afterwards.
    static gboolean OnKeyPress(GtkWidget* shell, GdkEventKey* event, gpointer data)
    {
        GtkWindowSystem& system = System(data);
        WindowHandle handle = HandleOf(shell);
        if (system.Find(handle) == _null)
            return FALSE;
        // The key's own symbol, without the shift level, names the virtual key.
        guint keyval = 0;
        // Group 0 and no modifiers give the base symbol: Shift with the 1 key is still 1 on a US
        // layout. A key without a symbol leaves keyval at 0.
        gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gtk_widget_get_display(shell)),
                                            event->hardware_keycode, GdkModifierType(0), 0, &keyval, _null, _null,
                                            _null);
        // Only Shift, Control and Alt are passed on, combined as flags; lock states such as Caps
        // Lock are ignored.
        _dword modifiers = 0;
        if ((event->state & GDK_SHIFT_MASK) != 0)
            modifiers |= _HOTKEY_SHIFT;
        if ((event->state & GDK_CONTROL_MASK) != 0)
            modifiers |= _HOTKEY_CONTROL;
        if ((event->state & GDK_MOD1_MASK) != 0)
            modifiers |= _HOTKEY_ALT;
        // The key goes to the focused window when that lies within this shell, otherwise to the
        // shell's window itself.
        WindowHandle target = system.IsWithin(system.mFocus, handle) ? system.mFocus : handle;
        system.Post(target, _MSG_KEY_DOWN, VirtualKeyFromKeySym(keyval), std::intptr_t(modifiers));
        // The focused widget (a page) still gets the key.
        return FALSE;
    }
};

// Connect before the client is realized, or OnClientRealize misses its one chance to apply the
// cursor and shape.
void GtkWindowEvents::ConnectClient(GtkWindowSystem& system, GtkWidget* client)
{
    g_signal_connect(client, "draw", G_CALLBACK(GtkWindowEventHandlers::OnDraw), &system);
    g_signal_connect(client, "button-press-event", G_CALLBACK(GtkWindowEventHandlers::OnButtonPress), &system);
    g_signal_connect(client, "button-release-event", G_CALLBACK(GtkWindowEventHandlers::OnButtonRelease), &system);
    g_signal_connect(client, "motion-notify-event", G_CALLBACK(GtkWindowEventHandlers::OnMotion), &system);
    g_signal_connect(client, "leave-notify-event", G_CALLBACK(GtkWindowEventHandlers::OnLeave), &system);
    g_signal_connect(client, "realize", G_CALLBACK(GtkWindowEventHandlers::OnClientRealize), &system);
}

void GtkWindowEvents::ConnectShell(GtkWindowSystem& system, GtkWidget* shell)
{
    // GDK delivers only the event types in a widget's mask, so the ones these handlers rely on are
    // added here.
    gtk_widget_add_events(shell, GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK | GDK_KEY_PRESS_MASK);
    g_signal_connect(shell, "realize", G_CALLBACK(GtkWindowEventHandlers::OnShellRealize), &system);
    g_signal_connect(shell, "configure-event", G_CALLBACK(GtkWindowEventHandlers::OnConfigure), &system);
    g_signal_connect(shell, "window-state-event", G_CALLBACK(GtkWindowEventHandlers::OnWindowState), &system);
    g_signal_connect(shell, "focus-in-event", G_CALLBACK(GtkWindowEventHandlers::OnFocusIn), &system);
    g_signal_connect(shell, "focus-out-event", G_CALLBACK(GtkWindowEventHandlers::OnFocusOut), &system);
    g_signal_connect(shell, "delete-event", G_CALLBACK(GtkWindowEventHandlers::OnDelete), &system);
    g_signal_connect(shell, "key-press-event", G_CALLBACK(GtkWindowEventHandlers::OnKeyPress), &system);
}

// Safe to call at any time: before realization it returns early, and OnClientRealize calls it
// again.
void GtkWindowEvents::ApplyCursor(const GtkWindowSystem::Window& window)
{
    GdkWindow* native = gtk_widget_get_window(window.mClient);
    if (native == _null)
        return;
    // Null when the cursor theme lacks the name; the window then shows its parent's cursor.
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(native),
                                                 window.mCursor == CursorShape::_HAND ? "pointer" : "default");
    gdk_window_set_cursor(native, cursor);
    // The GdkWindow holds its own reference, so the one from creation is given up.
    if (cursor != _null)
        g_object_unref(cursor);
}

} // namespace Vexel
