// The window system kept in memory: windows, visibility, placement and messages without a display.
//
// Tests and headless runs drive from outside what a user or a web site would do: load a page into a
// page window, press the hot key, click the tray icon, close a window, answer question boxes. Each
// of these posts its messages, so the core sees them from its message loop exactly as it would on
// a real display. The clock that runs the timers is given at construction so that tests can move it.
#pragma once

#include "ui/window_system.h"

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace Vexel {

class HeadlessWindowSystem : public IWindowSystem {
public:
    using Clock = std::function<_dword()>;

    // Timers shorter than this run at this interval: a 0 would fire on every loop step.
    static constexpr _dword _MIN_TIMER_INTERVAL = 10;

    explicit HeadlessWindowSystem(Clock clock = {});
    HeadlessWindowSystem(const HeadlessWindowSystem&) = delete;
    HeadlessWindowSystem& operator=(const HeadlessWindowSystem&) = delete;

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
    WindowRect ScreenRect() const override { return mScreen; }
    WindowRect WorkArea() const override { return mWorkArea; }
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
    // Only timers can bring a message without someone acting: on the system clock this sleeps
    // until the next one is due (at most the time given); on a clock given at construction it
    // returns at once, since that clock moves only when its owner moves it.
    void Wait(_dword milliseconds) override;
    _dword Now() const override { return mClock(); }

    bool SetTimer(WindowHandle window, _dword id, _dword interval) override;
    bool KillTimer(WindowHandle window, _dword id) override;

    bool AddMenuBarItem(WindowHandle window, int id, StringPtr caption, const ImagePtr& picture,
                        bool rightJustify) override;
    bool RemoveMenuBar(WindowHandle window) override;

    bool RegisterHotKey(WindowHandle window, int id, _dword key) override;
    bool UnregisterHotKey(WindowHandle window, int id) override;

    bool AddTrayIcon(WindowHandle window, StringPtr tip) override;
    bool RemoveTrayIcon(WindowHandle window) override;

    // Answers with the next scripted answer; without one the box counts as failed.
    QuestionAnswer Ask(WindowHandle owner, StringPtr text, StringPtr caption, QuestionButtons buttons,
                       QuestionIcon icon) override;

    bool Navigate(WindowHandle page, StringPtr url) override;
    bool Reload(WindowHandle page) override;
    bool StopLoading(WindowHandle page) override;
    String PageURL(WindowHandle page) const override;
    PageReadyState ReadyState(WindowHandle page) const override;
    bool DisablePageFeatures(WindowHandle page, _dword features) override;
    bool GetPageParams(WindowHandle page, Array<PageParam>& params) const override;

    // The outside world, for tests.
    void SetScreen(const WindowRect& screen, const WindowRect& workArea);
    // The user's close button: posts _MSG_CLOSE.
    bool RequestClose(WindowHandle window);
    struct MenuItem {
        int mId;
        String mCaption;
        bool mPicture;
        bool mRightJustify;
    };
    // The window's menu bar items, in the order added.
    std::vector<MenuItem> MenuBar(WindowHandle window) const;
    // The user chooses a menu bar item: posts _MSG_COMMAND; false when the window has no such item.
    bool ChooseMenuItem(WindowHandle window, int id);
    // Posts _MSG_HOT_KEY to the window that registered the key; false when none did.
    bool PressHotKey(_dword key);
    // Another program holds the key: registering it fails.
    void TakeHotKey(_dword key) { mTakenHotKeys.push_back(key); }
    // The key registered under this id for the window, 0 when none.
    _dword RegisteredHotKey(WindowHandle window, int id) const;
    // A left click on the window's tray icon: posts _MSG_TRAY (0, _MSG_LBUTTON_DOWN).
    bool ClickTray(WindowHandle window);
    bool HasTrayIcon(WindowHandle window) const;
    ImagePtr Icon(WindowHandle window) const;
    String TrayTip(WindowHandle window) const;
    _dword FlashCount(WindowHandle window) const;
    // How often the window was marked for painting.
    _dword InvalidateCount(WindowHandle window) const;
    CursorShape Cursor(WindowHandle window) const;
    Array<WindowRect> Shape(WindowHandle window) const;
    // The minimum size given, (0, 0) without one.
    WindowRect MinSize(WindowHandle window) const;

    struct Question {
        WindowHandle mOwner;
        String mText;
        String mCaption;
        QuestionButtons mButtons;
        QuestionIcon mIcon;
    };
    void QueueAnswer(QuestionAnswer answer) { mAnswers.push_back(answer); }
    const std::vector<Question>& Questions() const { return mQuestions; }

    // A page load, one event at a time (each posts its page event) or all four at once.
    bool StartPageLoad(WindowHandle page, StringPtr url);
    bool CommitPageLoad(WindowHandle page);
    bool BeginPageScripts(WindowHandle page);
    // The page's "param" elements (its frames' included), in document order.
    bool FinishPageLoad(WindowHandle page, const Array<PageParam>& elements);
    bool FailPageLoad(WindowHandle page);
    bool LoadPage(WindowHandle page, StringPtr url, const Array<PageParam>& elements);
    // What the core asked of a page window.
    std::vector<String> Navigations(WindowHandle page) const;
    _dword ReloadCount(WindowHandle page) const;
    _dword StopCount(WindowHandle page) const;
    _dword PageFeatures(WindowHandle page) const;

private:
    struct Window {
        WindowKind mKind = WindowKind::_FRAME;
        _dword mStyle = 0;
        _dword mExStyle = 0;
        WindowHandle mParent = 0;
        WindowHandle mOwner = 0;
        std::vector<WindowHandle> mChildren;
        WindowRect mRect;        // relative to the parent for a child
        WindowRect mNormalRect;  // where a restored window goes
        WindowRect mInsets;      // the frame its record draws around the client area
        bool mShown = false;
        bool mWasMaximised = false;  // before it was minimised
        WindowPlacement mPlacement = WindowPlacement::_NORMAL;
        String mTitle;
        ImagePtr mIcon;
        IWindowProcedure* mProcedure = _null;
        std::vector<MenuItem> mMenuBar;
        bool mTrayIcon = false;
        String mTrayTip;
        _dword mFlashes = 0;
        _dword mInvalidations = 0;
        CursorShape mCursor = CursorShape::_ARROW;
        Array<WindowRect> mShape;
        int mMinWidth = 0, mMinHeight = 0;
        // Page windows.
        String mURL;
        String mLoadingURL;
        PageReadyState mReadyState = PageReadyState::_UNINITIALISED;
        _dword mFeatures = _PAGE_ALL_FEATURES;
        PageParams mParams;
        std::vector<String> mNavigations;
        _dword mReloads = 0;
        _dword mStops = 0;
    };
    // A posted message; change runs when it is taken, so that what the window reports matches
    // the events its procedure has seen.
    struct Posted {
        WindowMessage mMessage;
        std::function<void(Window&)> mChange;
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
    Window* FindPage(WindowHandle page);
    const Window* FindPage(WindowHandle page) const;
    WindowHandle TopLevel(WindowHandle window) const;
    bool IsWithin(WindowHandle window, WindowHandle ancestor) const;
    void CollectDestroyed(WindowHandle window, std::vector<WindowHandle>& out) const;
    std::intptr_t Deliver(const WindowMessage& message);
    bool PostChange(WindowHandle window, _dword message, std::function<void(Window&)> change);
    void Place(WindowHandle window, const WindowRect& rect, _dword sizeReason);
    bool TakeDueTimer(WindowMessage& message);

    bool mSystemClock;
    Clock mClock;
    WindowHandle mLastHandle = 0;
    std::map<WindowHandle, Window> mWindows;
    std::deque<Posted> mPosted;
    bool mQuitPending = false;
    int mQuitCode = 0;
    std::vector<Timer> mTimers;
    std::vector<HotKey> mHotKeys;
    std::vector<_dword> mTakenHotKeys;
    std::deque<QuestionAnswer> mAnswers;
    std::vector<Question> mQuestions;
    WindowHandle mFocus = 0;
    WindowRect mScreen{0, 0, 1920, 1080};
    WindowRect mWorkArea{0, 0, 1920, 1040};
};

} // namespace Vexel
