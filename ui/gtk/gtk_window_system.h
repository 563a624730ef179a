// The window system on screen: GTK 3 windows on the X server.
//
// Every window is a client area widget (ui/gtk/gtk_client_area.h); a top-level one sits in a GtkWindow
// (the shell), a child one in its parent's client area.
// GTK's events are turned into the launcher's messages from inside the GLib loop step that
// PeekMessage and Wait run: sizes, moves, clicks, keys, close requests, page events, the hot key
// and the tray are posted; painting (_MSG_PAINT) and hit testing (_MSG_HIT_TEST) must be answered
// at once and are sent. Timers run on the same queue with the delivery order of ui/window_system/window_system.h.
//
// Placement and visibility are kept in the records of ui/window_system/window_system_base.h as asked and
// corrected here from the X server's reports, so that what a call changed reads back at once;
// maximising fills the work area of the window's monitor. Without a window manager (a bare X
// server) minimising unmaps the window.
#pragma once

#include "ui/gtk/session_bus_instance.h"
#include "ui/window_system/window_system_base.h"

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

class GtkWindowSystem : public WindowSystemBase {
public:
    // Starts GTK on the X server named by DISPLAY; false when there is no display to open. A window
    // system is made only after this succeeded; one per process.
    static bool OpenDisplay();
    static std::unique_ptr<GtkWindowSystem> Create();
    GtkWindowSystem();
    ~GtkWindowSystem() override;

    _qword NativeId(WindowHandle window) const override;

    WindowRect ScreenRect() const override;
    unsigned RefreshRate(WindowHandle window) const override;
    WindowRect WorkArea() const override;
    void Update(WindowHandle window) override;
    void Flash(WindowHandle window) override;
    void Invalidate(WindowHandle window) override;

    // Runs the GLib loop until a message is ready, the next timer is due or the time is up.
    void Wait(_dword milliseconds) override;

    bool AddMenuBarItem(WindowHandle window, int id, StringPtr caption, const ImagePtr& picture,
                        bool rightJustify) override;
    bool RemoveMenuBar(WindowHandle window) override;

    bool RegisterHotKey(WindowHandle window, int id, _dword key) override;
    bool UnregisterHotKey(WindowHandle window, int id) override;

    // On the session bus when there is one, else with the lock file.
    InstanceClaim ClaimInstance(StringPtr name, StringPtr commandLine, HandOverReceiver onHandOver,
                                _dword patience) override;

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
    void SetPageStorage(StringPtr dataDirectory, StringPtr cookieFile, StringPtr cacheDirectory) override;
    void SetPageOrigins(const Array<String>& addresses) override;
    void SetPageErrorLook(_dword background, _dword text, StringPtr operatorPage) override;
    void SetPageCompositing(bool on) override;
    bool QueryPageCookies(StringPtr url, CookieAnswer answer) override;
    bool PaintNative(WindowHandle window, const NativePaint& paint) override;
    // The page's view and the menu bar follow the frame too.
    bool SetFrameInsets(WindowHandle window, const WindowRect& insets) override;

    // For tests: the widget of the window's client area and its GtkWindow (null for a child).
    GtkWidget* ClientWidget(WindowHandle window) const;
    GtkWidget* ShellWidget(WindowHandle window) const;
    // The bus name of the window's tray item ("" without one).
    String TrayBusName(WindowHandle window) const;

private:
    friend struct GtkWindowEvents;
    friend struct GtkWindowEventHandlers;

    struct Window : WindowRecord {
        GtkWidget* mShell = nullptr;    // the GtkWindow while top-level
        GtkWidget* mClient = nullptr;   // held here, so it survives moves between parents
        // In the client area, inside the frame insets: a box with the left-aligned and the
        // right-justified items.
        GtkWidget* mMenuBar = nullptr;
        GtkWidget* mMenuLeft = nullptr;
        GtkWidget* mMenuRight = nullptr;
        // A geometry asked of the X server and not confirmed yet: its reports of the steps on the
        // way are not news. The last report is taken if the request is not met in a while.
        bool mGeometryPending = false;
        WindowRect mReportedRect;
        unsigned mGeometryCheck = 0;    // the GLib source that takes the last report
        bool mUnmappedMinimised = false;
        cairo_region_t* mAlphaShape = nullptr;  // a layered window's shape without a compositor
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

    static Window& Native(WindowRecord& window) { return static_cast<Window&>(window); }
    static const Window& Native(const WindowRecord& window) { return static_cast<const Window&>(window); }
    Window* Find(WindowHandle window) { return static_cast<Window*>(Record(window)); }
    const Window* Find(WindowHandle window) const { return static_cast<const Window*>(Record(window)); }
    const Window* FindPage(WindowHandle page) const { return static_cast<const Window*>(PageRecord(page)); }

    std::unique_ptr<WindowRecord> NewRecord() const override;
    void OnCreated(WindowHandle handle, WindowRecord& window) override;
    void OnDestroyed(std::vector<std::unique_ptr<WindowRecord>>& windows) override;
    void OnStyleChanged(WindowRecord& window) override { ApplyShellStyle(Native(window)); }
    void OnParentChanged(WindowHandle handle, WindowRecord& window, WindowHandle oldParent) override;
    void OnOwnerChanged(WindowRecord& window) override { ApplyShellStyle(Native(window)); }
    void OnTitleChanged(WindowRecord& window) override;
    void OnIconChanged(WindowRecord& window) override;
    void OnShown(WindowRecord& window, ShowCommand command, WindowPlacement before, bool activate) override;
    WindowRect MaximisedArea(const WindowRecord& window) const override;
    void OnGeometryChanged(WindowRecord& window) override { ApplyGeometry(Native(window)); }
    int MenuBarSpace(const WindowRecord& window) const override;
    void OnFocusChanged(WindowHandle window, WindowHandle previous) override;
    void OnForeground(WindowRecord& topLevel) override;
    void OnCursorChanged(WindowRecord& window) override;
    void OnShapeChanged(WindowRecord& window) override { ApplyShape(Native(window)); }
    void OnMinSizeChanged(WindowRecord& window) override { ApplyMinSize(Native(window)); }
    void PumpEvents() override;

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
    // A menu bar or an item was added, or the bar removed: the children and the client size move.
    void OnMenuBarChanged(WindowHandle handle, Window& window);
    WindowRect MonitorWorkArea(const Window& window) const;
    // Runs what the GLib loop has ready without waiting.
    void RunReady();

    std::unique_ptr<SystemHotKeys> mGrabs;
    // Wait ran the GLib loop last: the look for messages right after it need not run it again
    // (an idle launcher looks many times a second).
    bool mJustWaited = false;
    // Lives as long as this system: answers of the browser that come later find it gone.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
    SessionBusInstance mBusInstance;
};

} // namespace Vexel
