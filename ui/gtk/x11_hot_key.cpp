/*
 * Turns key grabs on the X server's root window into one callback per press. Grab translates a
 * stored key into a key code and modifier mask, asks the server for it through Apply and, once
 * every variant is granted, lists it in mGrabbed. FilterRootKeys sees GDK's native events, picks
 * out key events of the root window in core or XInput 2 form and passes them to OnKeyEvent, which
 * matches them against mGrabbed and calls mOnPress. The filter holds a bare pointer to the object,
 * so the destructor has to take it out again.
 */
#include "ui/gtk/x11_hot_key.h"

#include "common/log.h"
#include "ui/gtk/virtual_key.h"
#include "ui/window_system/window_system.h"

#include <gdk/gdkx.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>

namespace Vexel {

namespace {

// The lock modifiers are left out so that all four grabbed variants match one entry: Control with
// NumLock on Mod2 arrives as 0x14, and 0x14 & 0xD leaves 0x4, ControlMask.
constexpr unsigned _CHECKED_MODIFIERS = ShiftMask | ControlMask | Mod1Mask;

// GDK takes input through the X input extension, version 2: the server then reports the grabbed
// keys as its events rather than as core key events.
int InputExtensionOpcode(Display* display)
{
    int opcode = -1, event = 0, error = 0;
    // Major opcodes are never negative, so -1 matches no event and the XInput branch of the filter
    // stays unused.
    return XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ? opcode : -1;
}

GdkFilterReturn FilterRootKeys(GdkXEvent* native, GdkEvent*, gpointer data)
{
    XEvent* event = static_cast<XEvent*>(native);
    auto* keys = static_cast<X11HotKeys*>(data);
    if (event->type == KeyPress || event->type == KeyRelease) {
        if (event->xkey.window != event->xkey.root)
            return GDK_FILTER_CONTINUE;
        return keys->OnKeyEvent(event->type == KeyPress, event->xkey.keycode, event->xkey.state) ? GDK_FILTER_REMOVE
                                                                                                   : GDK_FILTER_CONTINUE;
    }
    XGenericEventCookie& cookie = event->xcookie;
    static int sOpcode = InputExtensionOpcode(cookie.display);
    // The type is tested first because the cookie fields mean nothing in other events; data stays
    // null until the event's data has been fetched.
    if (event->type != GenericEvent || cookie.extension != sOpcode || cookie.data == _null ||
        (cookie.evtype != XI_KeyPress && cookie.evtype != XI_KeyRelease))
        return GDK_FILTER_CONTINUE;
    auto* key = static_cast<XIDeviceEvent*>(cookie.data);
    if (key->event != key->root)
        return GDK_FILTER_CONTINUE;
    return keys->OnKeyEvent(cookie.evtype == XI_KeyPress, unsigned(key->detail), unsigned(key->mods.effective))
               ? GDK_FILTER_REMOVE
               : GDK_FILTER_CONTINUE;
}

Display* XDisplay()
{
    GdkDisplay* display = gdk_display_get_default();
    return display != _null && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : _null;
}

} // namespace

X11HotKeys::X11HotKeys(std::function<void(_dword key)> onPress) : mOnPress(std::move(onPress))
{
    gdk_window_add_filter(_null, FilterRootKeys, this);
}

X11HotKeys::~X11HotKeys()
{
    // mGrabbed has entries only if Grab found a display, so Apply, which does not check for one,
    // can rely on it here.
    for (const Grabbed& grabbed : mGrabbed)
        Apply(grabbed, false);
    gdk_window_remove_filter(_null, FilterRootKeys, this);
}

unsigned X11HotKeys::NumLockMask() const
{
    Display* display = XDisplay();
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == _null)
        return 0;
    unsigned mask = 0;
    KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    // The map has eight rows of max_keypermod key codes, one row per modifier bit. NumLock found
    // in row 4 gives 1 << 4 = 0x10, which is Mod2Mask; a keyboard without NumLock gives 0.
    for (int modifier = 0; modifier < 8 && numLock != 0; modifier++)
        for (int i = 0; i < map->max_keypermod; i++)
            if (map->modifiermap[modifier * map->max_keypermod + i] == numLock)
                mask = 1u << modifier;
    XFreeModifiermap(map);
    return mask;
}

bool X11HotKeys::Apply(const Grabbed& grabbed, bool grab)
{
    Display* display = XDisplay();
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    Window root = DefaultRootWindow(display);
    unsigned numLock = NumLockMask();
    const unsigned variants[] = {0, LockMask, numLock, numLock | LockMask};
    gdk_x11_display_error_trap_push(gdkDisplay);
    for (unsigned variant : variants) {
        if (grab)
            XGrabKey(display, int(grabbed.mKeyCode), grabbed.mModifiers | variant, root, False, GrabModeAsync,
                     GrabModeAsync);
        else
            XUngrabKey(display, int(grabbed.mKeyCode), grabbed.mModifiers | variant, root);
    }
    // Grab errors arrive asynchronously. Popping the trap waits for the server's answers, so the
    // result covers all four requests.
    return gdk_x11_display_error_trap_pop(gdkDisplay) == 0;
}

bool X11HotKeys::Grab(_dword key)
{
    Display* display = XDisplay();
    _dword keySym = KeySymFromVirtualKey(key & 0xFF);
    if (display == _null || keySym == 0)
        return false;
    unsigned keyCode = XKeysymToKeycode(display, keySym);
    if (keyCode == 0)
        return false;
    unsigned modifiers = 0;
    if ((key & _HOTKEY_SHIFT) != 0)
        modifiers |= ShiftMask;
    if ((key & _HOTKEY_CONTROL) != 0)
        modifiers |= ControlMask;
    if ((key & _HOTKEY_ALT) != 0)
        modifiers |= Mod1Mask;
    // Compared by key code and modifiers, not by stored key: the server would let this client grab
    // the same combination twice, and ungrabbing one entry would then silence the other.
    for (const Grabbed& other : mGrabbed)
        if (other.mKeyCode == keyCode && other.mModifiers == modifiers)
            return false;
    Grabbed grabbed{key, keyCode, modifiers, false};
    if (!Apply(grabbed, true)) {
        // Another client holds at least one variant: let go of the ones this one got.
        Apply(grabbed, false);
        TraceLog(u"[MC] Hot key 0x%x is held by another program", key);
        return false;
    }
    mGrabbed.push_back(grabbed);
    return true;
}

void X11HotKeys::Ungrab(_dword key)
{
    auto found = std::find_if(mGrabbed.begin(), mGrabbed.end(), [&](const Grabbed& grabbed) { return grabbed.mKey == key; });
    if (found == mGrabbed.end())
        return;
    Apply(*found, false);
    mGrabbed.erase(found);
}

bool X11HotKeys::OnKeyEvent(bool press, unsigned keyCode, unsigned state)
{
    for (Grabbed& grabbed : mGrabbed) {
        if (grabbed.mKeyCode != keyCode || (state & _CHECKED_MODIFIERS) != grabbed.mModifiers)
            continue;
        // The server repeats a held key as presses without releases.
        bool repeat = press && grabbed.mHeld;
        grabbed.mHeld = press;
        // Return straight after the callback: a Grab or Ungrab made from inside it changes
        // mGrabbed and would leave the loop's reference dangling.
        if (press && !repeat)
            mOnPress(grabbed.mKey);
        return true;
    }
    // The release of a grabbed key may come with other modifiers down than its press.
    if (!press)
        for (Grabbed& grabbed : mGrabbed)
            if (grabbed.mKeyCode == keyCode)
                grabbed.mHeld = false;
    return false;
}

} // namespace Vexel
