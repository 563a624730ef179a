// The window system on screen: GTK 3 windows on the X server.
//
// Every window is a client area widget (ui/gtk_client_area.h); a top-level one sits in a GtkWindow
// (the shell, with the menu bar above the client area), a child one in its parent's client area.
// GTK's events are turned into the launcher's messages from inside the GLib loop step that
// PeekMessage and Wait run: sizes, moves, clicks, keys, close requests, page events, the hot key
// and the tray are posted; painting (_MSG_PAINT) and hit testing (_MSG_HIT_TEST) must be answered
// at once and are sent. Timers run on the same queue with the delivery order of ui/window_system.h.
//
// Placement and visibility are kept here as asked and corrected from the X server's reports, so
// that what a call changed reads back at once; maximising fills the work area of the window's
// monitor. Without a window manager (a bare X server) minimising unmaps the window.
#pragma once

#include "ui/window_system.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo_region cairo_region_t;

namespace Vexel {

class GtkTrayIcon;
class GtkWebView;
class SystemHotKeys;
struct GtkWindowEvents;
struct GtkWindowEventHandlers;

class GtkWindowSystem : public IWindowSystem {
public:
    // Starts GTK on the X server named by DISPLAY; false when there is no display to open. A window
    // system is made only after this succeeded; one per process.
    static bool OpenDisplay();
    static std::unique_ptr<GtkWindowSystem> Create();
    GtkWindowSystem();
    ~GtkWindowSystem() override;
    GtkWindowSystem(const GtkWindowSystem&) = delete;
    GtkWindowSystem& operator=(const GtkWindowSystem&) = delete;

    static constexpr _dword _MIN_TIMER_INTERVAL = 10;

    WindowHandle CreateWindow(const WindowDesc& desc) override;
    void DestroyWindow(WindowHandle window) override;
    bool IsWindow(WindowHandle window) const override;
    bool SetStyle(WindowHandle window, _dword style, _dword exStyle) override;
    _dword Style(WindowHandle window) const override;
    _dword ExStyle(WindowHandle window) const override;
    bool SetParent(WindowHandle window, WindowHandle parent) override;
    WindowHandle Parent(WindowHandle window) const override;
    WindowHandle Owner(WindowHandle window) const override;
    WindowHandle FirstChild(WindowHandle window) const override;
    bool SetTitle(WindowHandle window, StringPtr title) override;
    bool SetIcon(WindowHandle window, const ImagePtr& icon) override;
    String Title(WindowHandle window) const override;
    _qword NativeId(WindowHandle window) const override;

    bool Show(WindowHandle window, ShowCommand command) override;
    bool IsVisible(WindowHandle window) const override;
    WindowPlacement Placement(WindowHandle window) const override;
    bool Move(WindowHandle window, int x, int y, int width, int height) override;
    bool GetRect(WindowHandle window, WindowRect& rect) const override;
    bool GetClientSize(WindowHandle window, int& width, int& height) const override;
    bool SetFrameInsets(WindowHandle window, const WindowRect& insets) override;
    WindowRect ScreenRect() const override;
    WindowRect WorkArea() const override;
    bool Focus(WindowHandle window) override;
    WindowHandle FocusedWindow() const override { return mFocus; }
    bool SetForeground(WindowHandle window) override;
    WindowHandle ForegroundWindow() const override;
    void Update(WindowHandle window) override;
    void Flash(WindowHandle window) override;
    void Invalidate(WindowHandle window) override;
    bool SetCursor(WindowHandle window, CursorShape cursor) override;
    bool SetShape(WindowHandle window, const Array<WindowRect>& shape) override;
    bool SetMinSize(WindowHandle window, int width, int height) override;

    std::intptr_t Send(WindowHandle window, _dword message, std::uintptr_t wparam, std::intptr_t lparam) override;
    bool Post(WindowHandle window, _dword message, std::uintptr_t wparam, std::intptr_t lparam) override;
    void PostQuit(int exitCode) override;
    bool PeekMessage(WindowMessage& message) override;
    std::intptr_t Dispatch(const WindowMessage& message) override;
    // Runs the GLib loop until a message is ready, the next timer is due or the time is up.
    void Wait(_dword milliseconds) override;
    _dword Now() const override;

    bool SetTimer(WindowHandle window, _dword id, _dword interval) override;
    bool KillTimer(WindowHandle window, _dword id) override;

    bool AddMenuBarItem(WindowHandle window, int id, StringPtr caption, const ImagePtr& picture,
                        bool rightJustify) override;
    bool RemoveMenuBar(WindowHandle window) override;

    bool RegisterHotKey(WindowHandle window, int id, _dword key) override;
    bool UnregisterHotKey(WindowHandle window, int id) override;

    bool AddTrayIcon(WindowHandle window, StringPtr tip) override;
    bool RemoveTrayIcon(WindowHandle window) override;

    QuestionAnswer Ask(WindowHandle owner, StringPtr text, StringPtr caption, QuestionButtons buttons,
                       QuestionIcon icon) override;

    bool Navigate(WindowHandle page, StringPtr url) override;
    bool Reload(WindowHandle page) override;
    bool StopLoading(WindowHandle page) override;
    String PageURL(WindowHandle page) const override;
    PageReadyState ReadyState(WindowHandle page) const override;
    bool DisablePageFeatures(WindowHandle page, _dword features) override;
    bool GetPageParams(WindowHandle page, Array<PageParam>& params) const override;

    // For tests: the widget of the window's client area and its GtkWindow (null for a child).
    GtkWidget* ClientWidget(WindowHandle window) const;
    GtkWidget* ShellWidget(WindowHandle window) const;
    // The bus name of the window's tray item ("" without one).
    String TrayBusName(WindowHandle window) const;

private:
    friend struct GtkWindowEvents;
    friend struct GtkWindowEventHandlers;

    struct Window {
        WindowKind mKind = WindowKind::_FRAME;
        _dword mStyle = 0;
        _dword mExStyle = 0;
        WindowHandle mParent = 0;
        WindowHandle mOwner = 0;
        std::vector<WindowHandle> mChildren;
        GtkWidget* mShell = nullptr;    // the GtkWindow while top-level
        GtkWidget* mBox = nullptr;      // in the shell: the menu bar above the client area
        GtkWidget* mClient = nullptr;   // held here, so it survives moves between parents
        GtkWidget* mMenuBar = nullptr;  // a box with the left-aligned and the right-justified items
        GtkWidget* mMenuLeft = nullptr;
        GtkWidget* mMenuRight = nullptr;
        WindowRect mRect;               // relative to the parent's client area for a child
        WindowRect mNormalRect;         // where a restored window goes
        WindowRect mInsets;             // the frame its record draws around the client area
        // A geometry asked of the X server and not confirmed yet: its reports of the steps on the
        // way are not news. The last report is taken if the request is not met in a while.
        bool mGeometryPending = false;
        WindowRect mReportedRect;
        unsigned mGeometryCheck = 0;    // the GLib source that takes the last report
        bool mShown = false;
        bool mWasMaximised = false;     // before it was minimised
        bool mUnmappedMinimised = false;
        WindowPlacement mPlacement = WindowPlacement::_NORMAL;
        String mTitle;
        ImagePtr mIcon;
        IWindowProcedure* mProcedure = nullptr;
        CursorShape mCursor = CursorShape::_ARROW;
        Array<WindowRect> mShape;
        cairo_region_t* mAlphaShape = nullptr;  // a layered window's shape without a compositor
        int mMinWidth = 0, mMinHeight = 0;
        // The left button: a client press owns the release; a caption press becomes a move once
        // the pointer leaves the drag threshold.
        bool mClientPress = false;
        bool mCaptionPress = false;
        double mPressX = 0, mPressY = 0;  // on the screen
        // A move or size run here when no window manager takes it: the hit code dragged (the
        // caption or a border) and the top-level window's rectangle when the drag started.
        std::intptr_t mDragHit = _HIT_NOWHERE;
        WindowRect mDragStart;
        std::unique_ptr<GtkWebView> mPage;
        _dword mFeatures = _PAGE_ALL_FEATURES;
        std::unique_ptr<GtkTrayIcon> mTray;
        // The X server has been made to know the native window handed out (see NativeId).
        mutable bool mNativeKnown = false;
    };
    struct Posted {
        WindowMessage mMessage;
        std::function<void()> mChange;
    };
    struct Timer {
        WindowHandle mWindow;
        _dword mId;
        _dword mInterval;
        _dword mDue;
    };
    struct HotKey {
        WindowHandle mWindow;
        int mId;
        _dword mKey;
    };

    Window* Find(WindowHandle window);
    const Window* Find(WindowHandle window) const;
    const Window* FindPage(WindowHandle page) const;
    WindowHandle TopLevel(WindowHandle window) const;
    bool IsWithin(WindowHandle window, WindowHandle ancestor) const;
    void CollectDestroyed(WindowHandle window, std::vector<WindowHandle>& out) const;
    void MakeShell(WindowHandle handle, Window& window);
    void ApplyShellStyle(Window& window);
    void ApplyMinSize(Window& window);
    void DropShell(Window& window);
    void ApplyVisibility(Window& window);
    void ApplyGeometry(Window& window);
    void ApplyShape(Window& window);
    // A report of the X server about a top-level window's place.
    void OnConfigured(WindowHandle handle, const WindowRect& rect);
    int MenuBarHeight(const Window& window) const;
    WindowRect MonitorWorkArea(const Window& window) const;
    std::intptr_t Deliver(const WindowMessage& message);
    // Records a new rectangle and posts the move and size it makes.
    void Place(WindowHandle handle, const WindowRect& rect, _dword sizeReason);
    bool PostPageEvent(WindowHandle page, _dword message, std::function<void()> change);
    bool TakeDueTimer(WindowMessage& message);
    bool HasReadyMessage() const { return !mPosted.empty() || mQuitPending; }
    // Runs what the GLib loop has ready without waiting.
    void RunReady();
    void OnHotKey(_dword key);

    WindowHandle mLastHandle = 0;
    std::map<WindowHandle, Window> mWindows;
    std::deque<Posted> mPosted;
    bool mQuitPending = false;
    int mQuitCode = 0;
    std::vector<Timer> mTimers;
    std::vector<HotKey> mHotKeys;
    std::unique_ptr<SystemHotKeys> mGrabs;
    WindowHandle mFocus = 0;
    // Wait ran the GLib loop last: the look for messages right after it need not run it again
    // (an idle launcher looks many times a second).
    bool mJustWaited = false;
};

} // namespace Vexel
