// The window system as the launcher core sees it: windows, the message queue, timers, the hot key,
// the tray icon, question boxes and page windows.
//
// One implementation drives real windows, another keeps everything in memory for tests and for
// runs without a display. All of it belongs to the user-interface thread that created it.
//
// Delivery rules the core relies on, which every implementation keeps:
// - Send reaches the window's procedure before it returns; Post queues the message.
// - Events of the window system itself (page events, sizes and moves, close requests, timers, the
//   hot key, tray clicks) arrive as posted messages taken by PeekMessage, never from inside a call
//   the core makes: Navigate, Move or Show return before any event they cause is delivered.
// - PeekMessage takes posted messages first, in the order posted; then the quit message (one,
//   however often PostQuit was called); then one due timer.
#pragma once

#include "common/array.h"
#include "common/string.h"
#include "platform/instance_lock.h"
#include "ui/window_system/image.h"
#include "ui/window_system/page_params.h"
#include "ui/window_system/window_message.h"

#include <cstdint>
#include <functional>

namespace Vexel {

struct WindowRect {
    int mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;

    int Width() const { return mRight - mLeft; }
    int Height() const { return mBottom - mTop; }
    // Strictly inside: a point on an edge is outside (how buttons and title-bar items are hit).
    bool ContainsStrictly(int x, int y) const { return mLeft < x && x < mRight && mTop < y && y < mBottom; }
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// What a window is for; a backend builds each kind differently (a page window embeds a browser,
// the game host window hands its native id to the game loader).
enum class WindowKind { _MAIN, _GAME_HOST, _FRAME, _PAGE };

// Styles.
inline constexpr _dword _STYLE_CHILD = 0x1;
inline constexpr _dword _STYLE_POPUP = 0x2;
inline constexpr _dword _STYLE_CAPTION = 0x4;
inline constexpr _dword _STYLE_SYSTEM_MENU = 0x8;
inline constexpr _dword _STYLE_MINIMISE_BOX = 0x10;
inline constexpr _dword _STYLE_MAXIMISE_BOX = 0x20;
inline constexpr _dword _STYLE_SIZING_FRAME = 0x40;
inline constexpr _dword _STYLE_VISIBLE = 0x80;  // at creation: the window starts shown
// Extended styles.
inline constexpr _dword _EXSTYLE_TOOL_WINDOW = 0x1;  // no taskbar entry
inline constexpr _dword _EXSTYLE_APP_WINDOW = 0x2;
inline constexpr _dword _EXSTYLE_TOPMOST = 0x4;
inline constexpr _dword _EXSTYLE_LAYERED = 0x8;      // per-pixel alpha

// Gives the window system's messages for one or more windows to their owner (a window record).
class IWindowProcedure {
public:
    virtual ~IWindowProcedure() = default;
    // Returns true when the message was handled, with its answer in result; false leaves it to
    // the default processing (an unhandled _MSG_CLOSE destroys the window).
    virtual bool OnMessage(const WindowMessage& message, std::intptr_t& result) = 0;
};

struct WindowDesc {
    WindowKind mKind = WindowKind::_FRAME;
    _dword mStyle = 0;
    _dword mExStyle = 0;
    WindowHandle mParent = 0;  // a child window's position is relative to its parent
    WindowHandle mOwner = 0;   // a top-level window that stays above its owner
    int mX = 0, mY = 0, mWidth = 0, mHeight = 0;
    String mTitle;
    IWindowProcedure* mProcedure = _null;  // not owned; may be null
};

// The pointer's shape over a window.
enum class CursorShape { _ARROW, _HAND };

enum class ShowCommand { _HIDE, _SHOW, _SHOW_NO_ACTIVATE, _MINIMISE, _MAXIMISE, _RESTORE };
enum class WindowPlacement { _NORMAL, _MINIMISED, _MAXIMISED };

// The boss key's stored form: virtual key in bits 0-7, these modifiers in bits 8-15.
inline constexpr _dword _HOTKEY_SHIFT = 0x100;
inline constexpr _dword _HOTKEY_CONTROL = 0x200;
inline constexpr _dword _HOTKEY_ALT = 0x400;

enum class QuestionButtons { _OK, _OK_CANCEL, _YES_NO };
enum class QuestionIcon { _NONE, _INFORMATION, _QUESTION, _WARNING, _ERROR };
// _FAILED: the box could not be shown.
enum class QuestionAnswer { _FAILED = 0, _OK = 1, _CANCEL = 2, _YES = 6, _NO = 7 };

struct PageCookie {
    String mName;
    String mValue;
};

enum class PageReadyState { _UNINITIALISED = 0, _LOADING = 1, _LOADED = 2, _INTERACTIVE = 3, _COMPLETE = 4 };

// Page features, all on when a page window is created; once off they stay off.
inline constexpr _dword _PAGE_SCROLL_BARS = 0x1;   // letter "s"
inline constexpr _dword _PAGE_PLUGINS = 0x2;       // "a": plug-ins may be loaded and run
inline constexpr _dword _PAGE_DIALOGS = 0x4;       // "m": the page's own message boxes
inline constexpr _dword _PAGE_CONTEXT_MENU = 0x8;  // "c"
inline constexpr _dword _PAGE_ALL_FEATURES = 0xF;

// The feature a script letter names; 0 for any other letter.
inline _dword PageFeatureFromLetter(char16_t letter)
{
    switch (letter) {
    case u's': return _PAGE_SCROLL_BARS;
    case u'a': return _PAGE_PLUGINS;
    case u'm': return _PAGE_DIALOGS;
    case u'c': return _PAGE_CONTEXT_MENU;
    default: return 0;
    }
}

// Frames a second of a display that does not say.
inline constexpr unsigned _DEFAULT_REFRESH_RATE = 60;

class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;

    // Windows. A call on a handle that names no window does nothing and returns false, 0 or "".
    // Creation returns 0 on failure; the window is hidden unless the style has _STYLE_VISIBLE.
    virtual WindowHandle CreateWindow(const WindowDesc& desc) = 0;
    // Destroys the window with its children and the windows it owns, its timers, hot keys and
    // tray icon. Messages still queued for them are dropped.
    virtual void DestroyWindow(WindowHandle window) = 0;
    virtual bool IsWindow(WindowHandle window) const = 0;
    virtual bool SetStyle(WindowHandle window, _dword style, _dword exStyle) = 0;
    virtual _dword Style(WindowHandle window) const = 0;
    virtual _dword ExStyle(WindowHandle window) const = 0;
    // 0 makes the window top-level. Refused when parent is the window itself or one of its children.
    virtual bool SetParent(WindowHandle window, WindowHandle parent) = 0;
    virtual WindowHandle Parent(WindowHandle window) const = 0;
    virtual WindowHandle Owner(WindowHandle window) const = 0;
    // The top-level window this one stays above and goes with (0: none). Refused for a child
    // window and for an owner that is the window itself or owned by it.
    virtual bool SetOwner(WindowHandle window, WindowHandle owner) = 0;
    // The child attached first, 0 without children.
    virtual WindowHandle FirstChild(WindowHandle window) const = 0;
    virtual bool SetTitle(WindowHandle window, StringPtr title) = 0;
    // The picture shown for the window in its title bar and the task bar; null removes it.
    virtual bool SetIcon(WindowHandle window, const ImagePtr& icon) = 0;
    virtual String Title(WindowHandle window) const = 0;
    // The id a native library (the game loader) draws into; 0 without a window.
    virtual _qword NativeId(WindowHandle window) const = 0;

    // Visibility and placement.
    virtual bool Show(WindowHandle window, ShowCommand command) = 0;
    // True when the window and all its parents are shown.
    virtual bool IsVisible(WindowHandle window) const = 0;
    virtual WindowPlacement Placement(WindowHandle window) const = 0;
    // The outer rectangle: relative to the parent's client area for a child, else on the screen.
    virtual bool Move(WindowHandle window, int x, int y, int width, int height) = 0;
    // The outer rectangle on the screen.
    virtual bool GetRect(WindowHandle window, WindowRect& rect) const = 0;
    // The outer size less the frame insets.
    virtual bool GetClientSize(WindowHandle window, int& width, int& height) const = 0;
    // The frame a window's record draws itself around the client area (the main window's border and
    // title bar): the left, top, right and bottom widths. Children and a page window's view lie
    // inside it (a child's position is from the client area's corner); paint and pointer messages
    // still cover the whole window. None at creation.
    virtual bool SetFrameInsets(WindowHandle window, const WindowRect& insets) = 0;
    virtual WindowRect ScreenRect() const = 0;
    // Frames a second of the monitor that shows the window; 0 when not known.
    virtual unsigned RefreshRate(WindowHandle /*window*/) const { return 0; }
    // The screen without panels and docks: where a maximised window goes.
    virtual WindowRect WorkArea() const = 0;
    // 0 takes the keyboard focus away from every window.
    virtual bool Focus(WindowHandle window) = 0;
    virtual WindowHandle FocusedWindow() const = 0;
    // Raises and activates a top-level window.
    virtual bool SetForeground(WindowHandle window) = 0;
    // The top-level window that holds the focus.
    virtual WindowHandle ForegroundWindow() const = 0;
    // Paints what changed now instead of at the next loop step.
    virtual void Update(WindowHandle window) = 0;
    // Asks for the user's attention once.
    virtual void Flash(WindowHandle window) = 0;
    // Marks the window's client area for painting: the window system sends _MSG_PAINT at its next
    // loop step (or at Update).
    virtual void Invalidate(WindowHandle window) = 0;
    virtual bool SetCursor(WindowHandle window, CursorShape cursor) = 0;
    // The window's shape: the union of the rectangles (window coordinates); presses outside it go
    // to whatever lies below. Empty: the whole rectangle.
    virtual bool SetShape(WindowHandle window, const Array<WindowRect>& shape) = 0;
    // The smallest outer size the user can give the window; 0, 0 lifts the limit.
    virtual bool SetMinSize(WindowHandle window, int width, int height) = 0;

    // Messages.
    virtual std::intptr_t Send(WindowHandle window, _dword message, std::uintptr_t wparam, std::intptr_t lparam) = 0;
    virtual bool Post(WindowHandle window, _dword message, std::uintptr_t wparam, std::intptr_t lparam) = 0;
    virtual void PostQuit(int exitCode) = 0;
    // Takes the next message without waiting; false when there is none.
    virtual bool PeekMessage(WindowMessage& message) = 0;
    // Hands a message taken by PeekMessage to its window's procedure, then the default processing.
    virtual std::intptr_t Dispatch(const WindowMessage& message) = 0;
    // Waits at most this long for new messages (0: only what is ready now).
    virtual void Wait(_dword milliseconds) = 0;
    // The millisecond tick that runs the timers; the core takes its waits and timeouts from it.
    virtual _dword Now() const = 0;

    // Timers: _MSG_TIMER with the id every interval milliseconds, taken by PeekMessage when due.
    // Setting an id again restarts it with the new interval.
    virtual bool SetTimer(WindowHandle window, _dword id, _dword interval) = 0;
    virtual bool KillTimer(WindowHandle window, _dword id) = 0;

    // Appends an item to the window's standard menu bar, made on first use: a picture item when a
    // picture is given, else a text item; right-justified items gather at the right end in the
    // order added. Choosing an item posts _MSG_COMMAND with its id.
    virtual bool AddMenuBarItem(WindowHandle window, int id, StringPtr caption, const ImagePtr& picture,
                                bool rightJustify) = 0;
    virtual bool RemoveMenuBar(WindowHandle window) = 0;

    // A system-wide hot key (the stored form above): pressing it posts _MSG_HOT_KEY to the window.
    // False when the key is invalid, taken (here or by another program) or the id is in use.
    virtual bool RegisterHotKey(WindowHandle window, int id, _dword key) = 0;
    virtual bool UnregisterHotKey(WindowHandle window, int id) = 0;

    // The window's tray icon (one per window) with the program's icon; its clicks post _MSG_TRAY.
    // The tip is cut to _MAX_TRAY_TIP characters.
    static constexpr _dword _MAX_TRAY_TIP = 127;
    virtual bool AddTrayIcon(WindowHandle window, StringPtr tip) = 0;
    virtual bool RemoveTrayIcon(WindowHandle window) = 0;

    // A modal question over the owner (0: none); returns when the user answered.
    virtual QuestionAnswer Ask(WindowHandle owner, StringPtr text, StringPtr caption, QuestionButtons buttons,
                               QuestionIcon icon) = 0;

    // Page windows (kind _PAGE). Loads start here and report through the page events; a page
    // window's URL, ready state and params change when the matching event is taken.
    virtual bool Navigate(WindowHandle page, StringPtr url) = 0;
    virtual bool Reload(WindowHandle page) = 0;
    virtual bool StopLoading(WindowHandle page) = 0;
    virtual String PageURL(WindowHandle page) const = 0;
    virtual PageReadyState ReadyState(WindowHandle page) const = 0;
    virtual bool DisablePageFeatures(WindowHandle page, _dword features) = 0;
    // The "param" elements of the page and its frames, kept since the page finished loading.
    virtual bool GetPageParams(WindowHandle page, Array<PageParam>& params) const = 0;
    // Where pages keep their data, cookies and caches; set before the first page is made. A system
    // without real pages keeps nothing.
    virtual void SetPageStorage(StringPtr /*dataDirectory*/, StringPtr /*cookieFile*/, StringPtr /*cacheDirectory*/) {}
    // The origins of the operator's pages, given as addresses ("https://host:port/..." counts as
    // its scheme, host and port): only frames of these origins, under a top document of one of them,
    // see window.external and give params. Every address a page is navigated to is added as well.
    virtual void SetPageOrigins(const Array<String>& /*addresses*/) {}
    // What a page that cannot be loaded shows: the built-in error page in these colours (0xRRGGBB),
    // or the operator's own page (HTML, see README) when one is given.
    virtual void SetPageErrorLook(_dword /*background*/, _dword /*text*/, StringPtr /*operatorPage*/) {}
    // The player's fallback for displays where the browser's accelerated drawing shows nothing; set
    // before the first page is made.
    virtual void SetPageCompositing(bool /*on*/) {}
    // The cookies pages send to url (session and HttpOnly ones included), in the order a request
    // carries them. The answer comes from a posted message, never from inside this call; false when
    // this system cannot ask (the answer never comes).
    using CookieAnswer = std::function<void(const Array<PageCookie>& cookies)>;
    virtual bool QueryPageCookies(StringPtr url, CookieAnswer answer) = 0;

    // Paints straight into the window's native surface, outside the system's own frames: the game
    // host is a native window that the game loader draws into over a connection of its own, where
    // what the toolkit paints does not reach the screen. paint gets a cairo context and the size in
    // pixels. False when the window has no such surface.
    using NativePaint = std::function<void(void* cairoContext, int width, int height)>;
    virtual bool PaintNative(WindowHandle /*window*/, const NativePaint& /*paint*/) { return false; }

    // One running launcher per name and user. The first start claims the name and gets the command
    // line of every later start through onHandOver, run on the user-interface thread when
    // PeekMessage takes it; a later start hands its command line over and should then end. A holder
    // gets patience milliseconds to let go first (a predecessor that is ending). The claim lasts as
    // long as the window system. A lock file settles it (platform/instance_lock.h); a system on a
    // session bus owns a name there instead.
    using HandOverReceiver = std::function<void(const String& commandLine)>;
    virtual InstanceClaim ClaimInstance(StringPtr name, StringPtr commandLine, HandOverReceiver onHandOver,
                                        _dword patience) = 0;
};

} // namespace Vexel
