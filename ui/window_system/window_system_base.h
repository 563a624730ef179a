// What every window system keeps in memory, whatever draws its windows: the window tree (parents,
// owners, children), styles, titles, placement and visibility, focus, the posted message queue
// with the quit message, timers and hot-key records, kept by the delivery rules of
// ui/window_system/window_system.h.
//
// A backend extends the window record with its native parts and makes the native windows follow
// the records through the hooks below; each hook runs after the record changed. The hooks do
// nothing here, so a backend overrides only what it shows.
#pragma once

#include "ui/window_system/window_system.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Vexel {

class WindowSystemBase : public IWindowSystem {
public:
    using Clock = std::function<_dword()>;

    // Timers shorter than this run at this interval: a 0 would fire on every loop step.
    static constexpr _dword _MIN_TIMER_INTERVAL = 10;

    WindowSystemBase(const WindowSystemBase&) = delete;
    WindowSystemBase& operator=(const WindowSystemBase&) = delete;

    WindowHandle CreateWindow(const WindowDesc& desc) override;
    void DestroyWindow(WindowHandle window) override;
    bool IsWindow(WindowHandle window) const override;
    bool SetStyle(WindowHandle window, _dword style, _dword exStyle) override;
    _dword Style(WindowHandle window) const override;
    _dword ExStyle(WindowHandle window) const override;
    bool SetParent(WindowHandle window, WindowHandle parent) override;
    WindowHandle Parent(WindowHandle window) const override;
    WindowHandle Owner(WindowHandle window) const override;
    bool SetOwner(WindowHandle window, WindowHandle owner) override;
    WindowHandle FirstChild(WindowHandle window) const override;
    bool SetTitle(WindowHandle window, StringPtr title) override;
    bool SetIcon(WindowHandle window, const ImagePtr& icon) override;
    String Title(WindowHandle window) const override;

    bool Show(WindowHandle window, ShowCommand command) override;
    bool IsVisible(WindowHandle window) const override;
    WindowPlacement Placement(WindowHandle window) const override;
    bool Move(WindowHandle window, int x, int y, int width, int height) override;
    bool GetRect(WindowHandle window, WindowRect& rect) const override;
    bool GetClientSize(WindowHandle window, int& width, int& height) const override;
    bool SetFrameInsets(WindowHandle window, const WindowRect& insets) override;
    bool Focus(WindowHandle window) override;
    WindowHandle FocusedWindow() const override { return mFocus; }
    bool SetForeground(WindowHandle window) override;
    WindowHandle ForegroundWindow() const override;
    bool SetCursor(WindowHandle window, CursorShape cursor) override;
    bool SetShape(WindowHandle window, const Array<WindowRect>& shape) override;
    bool SetMinSize(WindowHandle window, int width, int height) override;

    std::intptr_t Send(WindowHandle window, _dword message, std::uintptr_t wparam, std::intptr_t lparam) override;
    bool Post(WindowHandle window, _dword message, std::uintptr_t wparam, std::intptr_t lparam) override;
    void PostQuit(int exitCode) override;
    bool PeekMessage(WindowMessage& message) override;
    std::intptr_t Dispatch(const WindowMessage& message) override;
    _dword Now() const override { return mClock(); }

    bool SetTimer(WindowHandle window, _dword id, _dword interval) override;
    bool KillTimer(WindowHandle window, _dword id) override;

    InstanceClaim ClaimInstance(StringPtr name, StringPtr commandLine, HandOverReceiver onHandOver,
                                _dword patience) override;

    // The key registered under this id for the window, 0 when none.
    _dword RegisteredHotKey(WindowHandle window, int id) const;

protected:
    // The bits of a stored hot key that name it: virtual key and the three modifiers.
    static constexpr _dword _HOTKEY_BITS = 0x7FF;

    struct WindowRecord {
        virtual ~WindowRecord() = default;

        WindowKind mKind = WindowKind::_FRAME;
        _dword mStyle = 0;
        _dword mExStyle = 0;
        WindowHandle mParent = 0;
        WindowHandle mOwner = 0;
        std::vector<WindowHandle> mChildren;
        WindowRect mRect;        // relative to the parent's client area for a child
        WindowRect mNormalRect;  // where a restored window goes
        WindowRect mInsets;      // the frame its record draws around the client area
        bool mShown = false;
        bool mWasMaximised = false;  // before it was minimised
        WindowPlacement mPlacement = WindowPlacement::_NORMAL;
        String mTitle;
        ImagePtr mIcon;
        IWindowProcedure* mProcedure = _null;
        CursorShape mCursor = CursorShape::_ARROW;
        Array<WindowRect> mShape;
        int mMinWidth = 0, mMinHeight = 0;
    };

    // Without a clock the timers run on the system's millisecond tick.
    explicit WindowSystemBase(Clock clock = {});

    WindowRecord* Record(WindowHandle window);
    const WindowRecord* Record(WindowHandle window) const;
    // The record of a page window (kind _PAGE), null for any other.
    const WindowRecord* PageRecord(WindowHandle page) const;
    WindowHandle TopLevel(WindowHandle window) const;
    // True when the window is the ancestor or lies inside it.
    bool IsWithin(WindowHandle window, WindowHandle ancestor) const;
    // Destroys every window, for a backend's destructor.
    void DestroyAllWindows();

    // Records a new rectangle and posts the move and size it makes.
    void Place(WindowHandle window, const WindowRect& rect, _dword sizeReason);
    // A page event whose change to the window's record runs when the message is taken, so that
    // what the window reports matches the events its procedure has seen.
    bool PostPageEvent(WindowHandle page, _dword message, std::function<void()> change);
    // Runs call when the message it rides on (to no window) is taken.
    void PostCall(std::function<void()> call);
    // Posts the message, or gives the one at the end of the queue the new parameters when it is the
    // same message for the same window: only the newest pointer position needs to wait there.
    bool PostLatest(WindowHandle window, _dword message, std::uintptr_t wparam, std::intptr_t lparam);
    bool HasReadyMessage() const { return !mPosted.empty() || mQuitPending; }
    bool UsesSystemClock() const { return mSystemClock; }
    // The milliseconds until the next timer is due, at most the time given; 0 when one is due.
    _dword UntilNextTimer(_dword milliseconds) const;

    // Whether the window may register the key (masked with _HOTKEY_BITS) under the id: it names a
    // key, and neither the key nor the id is in use here.
    bool HotKeyFree(WindowHandle window, int id, _dword key) const;
    void AddHotKey(WindowHandle window, int id, _dword key);
    // Forgets the window's key under the id; returns the key, 0 when there was none.
    _dword RemoveHotKey(WindowHandle window, int id);
    // Posts _MSG_HOT_KEY to the window that registered the key; false when none did.
    bool PostHotKey(_dword key);

    // The native side. A backend's record type, which extends WindowRecord.
    virtual std::unique_ptr<WindowRecord> NewRecord() const { return std::make_unique<WindowRecord>(); }
    // The window is in the tree (and its parent's children).
    virtual void OnCreated(WindowHandle, WindowRecord&) {}
    // The destroyed windows' records, already out of the tree; clearing them ends them.
    virtual void OnDestroyed(std::vector<std::unique_ptr<WindowRecord>>&) {}
    virtual void OnStyleChanged(WindowRecord&) {}
    // The window moved from the old parent (0: it was top-level) to its new one.
    virtual void OnParentChanged(WindowHandle, WindowRecord&, WindowHandle /*oldParent*/) {}
    virtual void OnOwnerChanged(WindowRecord&) {}
    virtual void OnTitleChanged(WindowRecord&) {}
    virtual void OnIconChanged(WindowRecord&) {}
    // Show's command, after the record took it; before: the placement the window had.
    virtual void OnShown(WindowRecord&, ShowCommand, WindowPlacement /*before*/, bool /*activate*/) {}
    // Where a maximised top-level window goes.
    virtual WindowRect MaximisedArea(const WindowRecord&) const { return WorkArea(); }
    virtual void OnGeometryChanged(WindowRecord&) {}
    // The height a native menu bar takes above the window's client area.
    virtual int MenuBarSpace(const WindowRecord&) const { return 0; }
    // The focus moved from previous to window (0: no window).
    virtual void OnFocusChanged(WindowHandle /*window*/, WindowHandle /*previous*/) {}
    virtual void OnForeground(WindowRecord& /*topLevel*/) {}
    virtual void OnCursorChanged(WindowRecord&) {}
    virtual void OnShapeChanged(WindowRecord&) {}
    virtual void OnMinSizeChanged(WindowRecord&) {}
    // Lets the native loop post what it has ready before PeekMessage takes a message.
    virtual void PumpEvents() {}
    // Queues a command line handed over by a later start for the receiver of ClaimInstance.
    void PostHandOver(const String& commandLine);
    // The receiver a backend's own claim hands its command lines to.
    void SetHandOverReceiver(HandOverReceiver onHandOver) { mOnHandOver = std::move(onHandOver); }

    WindowHandle mFocus = 0;

private:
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

    void CollectDestroyed(WindowHandle window, std::vector<WindowHandle>& out) const;
    std::intptr_t Deliver(const WindowMessage& message);
    bool TakeDueTimer(WindowMessage& message);

    bool mSystemClock;
    Clock mClock;
    WindowHandle mLastHandle = 0;
    std::map<WindowHandle, std::unique_ptr<WindowRecord>> mWindows;
    std::deque<Posted> mPosted;
    bool mQuitPending = false;
    int mQuitCode = 0;
    std::vector<Timer> mTimers;
    std::vector<HotKey> mHotKeys;
    InstanceLock mInstanceLock;
    HandOverReceiver mOnHandOver;
};

} // namespace Vexel
