/*
 * Keeps the state behind a window system in memory: window records by handle, the focus, the
 * posted queue, timers and hot keys. Calls change a record first and then run an On... hook with
 * it, so a backend can bring its real window into line. Changes of place and size go out as posted
 * messages; PeekMessage takes those, then the quit message, then a due timer, and Dispatch hands
 * them to the window's procedure. Parent, owner and child handles in a record must name living
 * windows, which creation, re-parenting and destruction maintain together.
 */
#include "ui/window_system/window_system_base.h"

#include "common/clock.h"

#include <algorithm>
#include <iterator>

namespace Vexel {

namespace {

// The unsigned difference is read as signed: now 5 and due 0xFFFFFFFE give 7, so due; now 5 and
// due 10 give -5, so not yet.
bool IsDue(_dword now, _dword due)
{
    // The tick wraps; a due time up to half the range behind counts as passed.
    return std::int32_t(now - due) >= 0;
}

// The other children keep their order, which FirstChild depends on.
void RemoveChild(std::vector<WindowHandle>& children, WindowHandle child)
{
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

} // namespace

// An empty clock selects the system tick, and mSystemClock remembers that choice. Members are
// initialised in the order the class declares them, so mSystemClock has to be declared before
// mClock, or it would test clock after it was moved from.
WindowSystemBase::WindowSystemBase(Clock clock)
    : mSystemClock(!clock), mClock(clock ? std::move(clock) : Clock(GetTickMilliseconds))
{
}

// Null for a handle that names no window. Records are held through unique_ptr, so the pointer
// stays good while other windows are added or removed, and ends when this window is destroyed.
WindowSystemBase::WindowRecord* WindowSystemBase::Record(WindowHandle window)
{
    auto found = mWindows.find(window);
    return found != mWindows.end() ? found->second.get() : _null;
}

const WindowSystemBase::WindowRecord* WindowSystemBase::Record(WindowHandle window) const
{
    auto found = mWindows.find(window);
    return found != mWindows.end() ? found->second.get() : _null;
}

const WindowSystemBase::WindowRecord* WindowSystemBase::PageRecord(WindowHandle page) const
{
    const WindowRecord* found = Record(page);
    return found != _null && found->mKind == WindowKind::_PAGE ? found : _null;
}

// Climbs the parent links until a window without a parent; owners play no part. A top-level window
// is its own answer, and an unknown handle gives 0.
WindowHandle WindowSystemBase::TopLevel(WindowHandle window) const
{
    for (const WindowRecord* found = Record(window); found != _null && found->mParent != 0; found = Record(window))
        window = found->mParent;
    return Record(window) != _null ? window : 0;
}

// A window counts as within itself. SetParent relies on that to refuse a window as its own parent,
// and the focus checks to cover the window as well as its children. Handle 0 is within nothing.
bool WindowSystemBase::IsWithin(WindowHandle window, WindowHandle ancestor) const
{
    for (const WindowRecord* found = Record(window); found != _null; found = Record(found->mParent)) {
        if (window == ancestor)
            return true;
        window = found->mParent;
    }
    return false;
}

WindowHandle WindowSystemBase::CreateWindow(const WindowDesc& desc)
{
    // Both links are checked before a handle is taken or a record made, so a refused call leaves
    // no trace. The parent pointer outlives the insertion below because the map holds pointers to
    // records.
    WindowRecord* parent = desc.mParent != 0 ? Record(desc.mParent) : _null;
    if ((desc.mParent != 0 && parent == _null) || (desc.mOwner != 0 && Record(desc.mOwner) == _null))
        return 0;
    WindowHandle handle = ++mLastHandle;
    WindowRecord& window = *(mWindows[handle] = NewRecord());
    window.mKind = desc.mKind;
    window.mStyle = desc.mStyle;
    window.mExStyle = desc.mExStyle;
    window.mParent = desc.mParent;
    window.mOwner = desc.mOwner;
    window.mRect = WindowRect{desc.mX, desc.mY, desc.mX + desc.mWidth, desc.mY + desc.mHeight};
    // Gives a later restore from maximised a rectangle to return to even if the window is never
    // moved.
    window.mNormalRect = window.mRect;
    window.mShown = (desc.mStyle & _STYLE_VISIBLE) != 0;
    window.mTitle = desc.mTitle;
    window.mProcedure = desc.mProcedure;
    // Appended last, so children stand in the order they were attached.
    if (parent != _null)
        parent->mChildren.push_back(handle);
    // The hook comes last, when the record is filled in and the parent already lists the window.
    OnCreated(handle, window);
    return handle;
}

// Follows child and owner links alike, depth first, with the window itself at the front. Nothing
// is removed here, so the recursion can walk mWindows at every level.
void WindowSystemBase::CollectDestroyed(WindowHandle window, std::vector<WindowHandle>& out) const
{
    // A window can be reached twice, once through its parent and once through its owner; a second
    // entry would make DestroyWindow look up a record that is already gone.
    if (std::find(out.begin(), out.end(), window) != out.end())
        return;
    out.push_back(window);
    for (const auto& [handle, other] : mWindows)
        if (other->mParent == window || other->mOwner == window)
            CollectDestroyed(handle, out);
}

void WindowSystemBase::DestroyWindow(WindowHandle window)
{
    if (Record(window) == _null)
        return;
    std::vector<WindowHandle> destroyed;
    CollectDestroyed(window, destroyed);
    auto isDestroyed = [&](WindowHandle handle) {
        return std::find(destroyed.begin(), destroyed.end(), handle) != destroyed.end();
    };
    // Through the backend, which lets go of the keys it holds.
    std::vector<HotKey> keys;
    // A copy is walked because unregistering a key may erase from mHotKeys. This runs while the
    // records still exist, so the backend can still look the windows up.
    std::copy_if(mHotKeys.begin(), mHotKeys.end(), std::back_inserter(keys),
                 [&](const HotKey& key) { return isDestroyed(key.mWindow); });
    for (const HotKey& key : keys)
        UnregisterHotKey(key.mWindow, key.mId);
    std::vector<std::unique_ptr<WindowRecord>> records;
    for (WindowHandle handle : destroyed) {
        // A parent taken out earlier in this loop is no longer found, so only a surviving parent
        // has its child list mended.
        auto found = mWindows.find(handle);
        // An owned window may sit in a parent that stays.
        if (WindowRecord* parent = Record(found->second->mParent))
            RemoveChild(parent->mChildren, handle);
        if (mFocus == handle)
            mFocus = 0;
        // The record leaves the map but lives on in records, so OnDestroyed can still read it
        // while every lookup by handle already fails.
        records.push_back(std::move(found->second));
        mWindows.erase(found);
    }
    OnDestroyed(records);
    records.clear();
    std::erase_if(mTimers, [&](const Timer& timer) { return isDestroyed(timer.mWindow); });
    // Page events for these windows go too, and their pending changes never run. Post refuses the
    // handles from the moment they left the map, so it cannot queue anything for them after this.
    // Entries for window 0 stay.
    std::erase_if(mPosted, [&](const Posted& posted) { return isDestroyed(posted.mMessage.mWindow); });
}

// The handles are collected first because DestroyWindow erases from mWindows. A top-level window
// owned by another may be gone before its turn, and DestroyWindow ignores it then.
void WindowSystemBase::DestroyAllWindows()
{
    std::vector<WindowHandle> topLevels;
    for (const auto& [handle, window] : mWindows)
        if (window->mParent == 0)
            topLevels.push_back(handle);
    for (WindowHandle handle : topLevels)
        DestroyWindow(handle);
}

bool WindowSystemBase::IsWindow(WindowHandle window) const
{
    return Record(window) != _null;
}

bool WindowSystemBase::SetStyle(WindowHandle window, _dword style, _dword exStyle)
{
    WindowRecord* found = Record(window);
    if (found == _null)
        return false;
    // Only the style words change: _STYLE_VISIBLE is read at creation, and setting or clearing it
    // here leaves mShown as it was.
    found->mStyle = style;
    found->mExStyle = exStyle;
    OnStyleChanged(*found);
    return true;
}

_dword WindowSystemBase::Style(WindowHandle window) const
{
    const WindowRecord* found = Record(window);
    return found != _null ? found->mStyle : 0;
}

_dword WindowSystemBase::ExStyle(WindowHandle window) const
{
    const WindowRecord* found = Record(window);
    return found != _null ? found->mExStyle : 0;
}

// Refusing a parent that lies within the window keeps the tree free of cycles, without which the
// climbing loops in TopLevel, IsWithin and GetRect would not end. mRect is not converted: the same
// numbers now count from the new parent's client corner, or from the screen.
bool WindowSystemBase::SetParent(WindowHandle window, WindowHandle parent)
{
    WindowRecord* found = Record(window);
    if (found == _null || (parent != 0 && (Record(parent) == _null || IsWithin(parent, window))))
        return false;
    // Staying in its parent keeps the window's place among the children.
    if (found->mParent == parent)
        return true;
    WindowHandle old = found->mParent;
    if (WindowRecord* oldParent = Record(old))
        RemoveChild(oldParent->mChildren, window);
    found->mParent = parent;
    if (parent != 0)
        Record(parent)->mChildren.push_back(window);
    // The record already holds the new parent, so the hook is given the old one separately.
    OnParentChanged(window, *found, old);
    return true;
}

WindowHandle WindowSystemBase::Parent(WindowHandle window) const
{
    const WindowRecord* found = Record(window);
    return found != _null ? found->mParent : 0;
}

WindowHandle WindowSystemBase::Owner(WindowHandle window) const
{
    const WindowRecord* found = Record(window);
    return found != _null ? found->mOwner : 0;
}

bool WindowSystemBase::SetOwner(WindowHandle window, WindowHandle owner)
{
    WindowRecord* found = Record(window);
    if (found == _null || found->mParent != 0 || (owner != 0 && Record(owner) == _null))
        return false;
    // Climbs from the proposed owner; meeting the window itself would close a ring. Record cannot
    // be null here, since the owner was checked above and destroying an owner destroys what it
    // owns.
    for (WindowHandle above = owner; above != 0; above = Record(above)->mOwner)
        if (above == window)
            return false;
    if (found->mOwner == owner)
        return true;
    found->mOwner = owner;
    OnOwnerChanged(*found);
    return true;
}

WindowHandle WindowSystemBase::FirstChild(WindowHandle window) const
{
    const WindowRecord* found = Record(window);
    return found != _null && !found->mChildren.empty() ? found->mChildren.front() : 0;
}

bool WindowSystemBase::SetTitle(WindowHandle window, StringPtr title)
{
    WindowRecord* found = Record(window);
    if (found == _null)
        return false;
    found->mTitle = title;
    OnTitleChanged(*found);
    return true;
}

bool WindowSystemBase::SetIcon(WindowHandle window, const ImagePtr& icon)
{
    WindowRecord* found = Record(window);
    if (found == _null)
        return false;
    found->mIcon = icon;
    OnIconChanged(*found);
    return true;
}

String WindowSystemBase::Title(WindowHandle window) const
{
    const WindowRecord* found = Record(window);
    return found != _null ? found->mTitle : String();
}

// The window must exist; there is no check. Only what changed is posted: going from (0, 0, 100,
// 100) to (10, 0, 110, 100) sends _MSG_MOVE with (10, 0) and no _MSG_SIZE. PackPair keeps 16 bits
// of each value, so negative positions survive down to -32768.
void WindowSystemBase::Place(WindowHandle window, const WindowRect& rect, _dword sizeReason)
{
    WindowRecord& found = *Record(window);
    WindowRect old = found.mRect;
    found.mRect = rect;
    if (rect.mLeft != old.mLeft || rect.mTop != old.mTop)
        Post(window, _MSG_MOVE, 0, PackPair(rect.mLeft, rect.mTop));
    if (rect.Width() != old.Width() || rect.Height() != old.Height())
        Post(window, _MSG_SIZE, sizeReason, PackPair(rect.Width(), rect.Height()));
}

// Changes the placement, posts what follows from it, then calls OnShown with the placement from
// before. Hiding and minimising return early because they give up the focus instead of taking it.
bool WindowSystemBase::Show(WindowHandle window, ShowCommand command)
{
    WindowRecord* found = Record(window);
    if (found == _null)
        return false;
    WindowPlacement before = found->mPlacement;
    bool activate = true;
    switch (command) {
    case ShowCommand::_HIDE:
        // The placement is kept, so a window hidden while maximised is still maximised when shown
        // again.
        found->mShown = false;
        if (IsWithin(mFocus, window))
            mFocus = 0;
        OnShown(*found, command, before, false);
        return true;
    case ShowCommand::_SHOW_NO_ACTIVATE:
        activate = false;
        break;
    case ShowCommand::_SHOW:
        break;
    case ShowCommand::_MINIMISE:
        found->mShown = true;
        // Without this test a second minimise would overwrite mWasMaximised with false, and the
        // window would forget that it had been maximised.
        if (found->mPlacement != WindowPlacement::_MINIMISED) {
            found->mWasMaximised = found->mPlacement == WindowPlacement::_MAXIMISED;
            found->mPlacement = WindowPlacement::_MINIMISED;
            // mRect keeps its old value while the window is minimised, which lets _RESTORE report
            // the size again.
            Post(window, _MSG_SIZE, _SIZE_MINIMISED, 0);
        }
        if (IsWithin(mFocus, window))
            mFocus = 0;
        OnShown(*found, command, before, false);
        return true;
    case ShowCommand::_MAXIMISE:
        // Saved only from the normal state; in the others mRect may hold the maximised area.
        if (found->mPlacement == WindowPlacement::_NORMAL)
            found->mNormalRect = found->mRect;
        if (found->mPlacement != WindowPlacement::_MAXIMISED) {
            // A child fills its parent's client area.
            WindowRect area;
            // The area starts at 0, 0, so the client size serves directly as right and bottom: a
            // parent with an 800 by 600 client area gives (0, 0, 800, 600).
            if (found->mParent != 0)
                GetClientSize(found->mParent, area.mRight, area.mBottom);
            else
                area = MaximisedArea(*found);
            found->mPlacement = WindowPlacement::_MAXIMISED;
            Place(window, area, _SIZE_MAXIMISED);
        }
        break;
    case ShowCommand::_RESTORE:
        // A window minimised from maximised goes back in two steps: the first restore makes it
        // maximised, the next one normal.
        if (found->mPlacement == WindowPlacement::_MINIMISED && found->mWasMaximised) {
            found->mPlacement = WindowPlacement::_MAXIMISED;
            Post(window, _MSG_SIZE, _SIZE_MAXIMISED, PackPair(found->mRect.Width(), found->mRect.Height()));
        } else if (found->mPlacement != WindowPlacement::_NORMAL) {
            bool wasMinimised = found->mPlacement == WindowPlacement::_MINIMISED;
            found->mPlacement = WindowPlacement::_NORMAL;
            // Minimising left mRect alone, so Place would see no difference and post nothing; the
            // size message is posted directly. Coming from maximised, the saved rectangle has to
            // be put back.
            if (wasMinimised)
                Post(window, _MSG_SIZE, _SIZE_RESTORED, PackPair(found->mRect.Width(), found->mRect.Height()));
            else
                Place(window, found->mNormalRect, _SIZE_RESTORED);
        }
        break;
    }
    found->mShown = true;
    OnShown(*found, command, before, activate);
    // Only top-level windows take the focus by being shown. If it is already on the window or one
    // of its children it stays there, so showing a window again does not pull the focus out of a
    // page or field inside it.
    if (activate && found->mParent == 0 && !IsWithin(mFocus, window))
        mFocus = window;
    return true;
}

bool WindowSystemBase::IsVisible(WindowHandle window) const
{
    const WindowRecord* found = Record(window);
    if (found == _null)
        return false;
    // One hidden parent hides everything below it. A minimised window still counts as visible,
    // since minimising sets mShown.
    for (; found != _null; found = Record(found->mParent))
        if (!found->mShown)
            return false;
    return true;
}

WindowPlacement WindowSystemBase::Placement(WindowHandle window) const
{
    const WindowRecord* found = Record(window);
    return found != _null ? found->mPlacement : WindowPlacement::_NORMAL;
}

bool WindowSystemBase::Move(WindowHandle window, int x, int y, int width, int height)
{
    WindowRecord* found = Record(window);
    if (found == _null || width < 0 || height < 0)
        return false;
    WindowRect rect{x, y, x + width, y + height};
    // A move while maximised must not replace the rectangle that _RESTORE returns to.
    if (found->mPlacement == WindowPlacement::_NORMAL)
        found->mNormalRect = rect;
    Place(window, rect, found->mPlacement == WindowPlacement::_MAXIMISED ? _SIZE_MAXIMISED : _SIZE_RESTORED);
    OnGeometryChanged(*found);
    return true;
}

bool WindowSystemBase::GetRect(WindowHandle window, WindowRect& rect) const
{
    const WindowRecord* found = Record(window);
    if (found == _null)
        return false;
    rect = found->mRect;
    // A child's offset is from its parent's client corner: inside the parent's frame insets, below
    // its menu bar.
    for (const WindowRecord* parent = Record(found->mParent); parent != _null; parent = Record(parent->mParent)) {
        int dx = parent->mRect.mLeft + parent->mInsets.mLeft;
        int dy = parent->mRect.mTop + parent->mInsets.mTop + MenuBarSpace(*parent);
        rect = WindowRect{rect.mLeft + dx, rect.mTop + dy, rect.mRight + dx, rect.mBottom + dy};
    }
    return true;
}

bool WindowSystemBase::GetClientSize(WindowHandle window, int& width, int& height) const
{
    const WindowRecord* found = Record(window);
    if (found == _null)
        return false;
    const WindowRect& insets = found->mInsets;
    // Clamped because insets can exceed a small window. A 300 by 200 window with insets 4, 28, 4,
    // 4 and no menu bar has a client area of 292 by 168.
    width = std::max(0, found->mRect.Width() - insets.mLeft - insets.mRight);
    height = std::max(0, found->mRect.Height() - insets.mTop - insets.mBottom - MenuBarSpace(*found));
    return true;
}

bool WindowSystemBase::SetFrameInsets(WindowHandle window, const WindowRect& insets)
{
    WindowRecord* found = Record(window);
    if (found == _null)
        return false;
    // Also ends a possible loop: a _MSG_SIZE handler that sets the same insets again would
    // otherwise queue another _MSG_SIZE each time.
    if (found->mInsets == insets)
        return true;
    found->mInsets = insets;
    // The children's own rectangles are unchanged, but the corner they count from has moved, so
    // the backend has to place them anew.
    for (WindowHandle child : found->mChildren)
        OnGeometryChanged(*Record(child));
    // The client area changed size: its children are placed again.
    int width = 0, height = 0;
    GetClientSize(window, width, height);
    _dword reason = found->mPlacement == WindowPlacement::_MAXIMISED ? _SIZE_MAXIMISED : _SIZE_RESTORED;
    Post(window, _MSG_SIZE, reason, PackPair(width, height));
    return true;
}

// Window 0 is accepted and clears the focus. The hook also runs when the focus stays where it was,
// with both handles equal.
bool WindowSystemBase::Focus(WindowHandle window)
{
    if (window != 0 && Record(window) == _null)
        return false;
    WindowHandle previous = mFocus;
    mFocus = window;
    OnFocusChanged(window, previous);
    return true;
}

// A child stands for its top-level window. Focus already inside that window is kept, so raising it
// does not take the keyboard from the child in use.
bool WindowSystemBase::SetForeground(WindowHandle window)
{
    WindowHandle top = TopLevel(window);
    if (top == 0)
        return false;
    if (!IsWithin(mFocus, top))
        mFocus = top;
    OnForeground(*Record(top));
    return true;
}

WindowHandle WindowSystemBase::ForegroundWindow() const
{
    return TopLevel(mFocus);
}

bool WindowSystemBase::SetCursor(WindowHandle window, CursorShape cursor)
{
    WindowRecord* found = Record(window);
    if (found == _null)
        return false;
    found->mCursor = cursor;
    OnCursorChanged(*found);
    return true;
}

bool WindowSystemBase::SetShape(WindowHandle window, const Array<WindowRect>& shape)
{
    WindowRecord* found = Record(window);
    if (found == _null)
        return false;
    found->mShape = shape;
    OnShapeChanged(*found);
    return true;
}

// Recorded for sizing by the user: the current size is not adjusted, and Move does not compare
// against these limits.
bool WindowSystemBase::SetMinSize(WindowHandle window, int width, int height)
{
    WindowRecord* found = Record(window);
    if (found == _null || width < 0 || height < 0)
        return false;
    found->mMinWidth = width;
    found->mMinHeight = height;
    OnMinSizeChanged(*found);
    return true;
}

// The common end of Send and Dispatch. An unhandled message answers 0, whatever the procedure
// wrote to result, and so does a message for a window that is gone.
std::intptr_t WindowSystemBase::Deliver(const WindowMessage& message)
{
    WindowRecord* found = Record(message.mWindow);
    if (found == _null)
        return 0;
    // The procedure may destroy windows, this one included: nothing found above is used after it.
    IWindowProcedure* procedure = found->mProcedure;
    std::intptr_t result = 0;
    if (procedure != _null && procedure->OnMessage(message, result))
        return result;
    // If the procedure already destroyed the window but returned false, DestroyWindow finds no
    // record and does nothing.
    if (message.mMessage == _MSG_CLOSE)
        DestroyWindow(message.mWindow);
    return 0;
}

// Goes straight to the procedure, ahead of anything still in the queue.
std::intptr_t WindowSystemBase::Send(WindowHandle window, _dword message, std::uintptr_t wparam, std::intptr_t lparam)
{
    return Deliver(WindowMessage{window, message, wparam, lparam});
}

bool WindowSystemBase::Post(WindowHandle window, _dword message, std::uintptr_t wparam, std::intptr_t lparam)
{
    if (Record(window) == _null)
        return false;
    mPosted.push_back(Posted{WindowMessage{window, message, wparam, lparam}, {}});
    return true;
}

// Merges a run of equal messages into its newest values: sizes 100 by 100 and then 120 by 100
// leave one message with 120 by 100. Only the last entry is considered, so no message overtakes
// another, and an entry with a change attached is never overwritten.
bool WindowSystemBase::PostLatest(WindowHandle window, _dword message, std::uintptr_t wparam, std::intptr_t lparam)
{
    if (!mPosted.empty() && !mPosted.back().mChange) {
        WindowMessage& last = mPosted.back().mMessage;
        if (last.mWindow == window && last.mMessage == message) {
            last.mWParam = wparam;
            last.mLParam = lparam;
            return true;
        }
    }
    return Post(window, message, wparam, lparam);
}

// The change runs when PeekMessage takes the event, not now, so the page's state stays as it was
// until its event's turn comes.
bool WindowSystemBase::PostPageEvent(WindowHandle page, _dword message, std::function<void()> change)
{
    if (PageRecord(page) == _null)
        return false;
    mPosted.push_back(Posted{WindowMessage{page, message, 0, 0}, std::move(change)});
    return true;
}

// The call runs inside PeekMessage, in queue order. The empty message it travels in names window
// 0, so dispatching it does nothing.
void WindowSystemBase::PostCall(std::function<void()> call)
{
    mPosted.push_back(Posted{WindowMessage{}, std::move(call)});
}

void WindowSystemBase::PostQuit(int exitCode)
{
    // Held outside mPosted so that it comes after all posted messages. A repeated call replaces
    // the exit code and still yields one quit message.
    mQuitPending = true;
    mQuitCode = exitCode;
}

bool WindowSystemBase::TakeDueTimer(WindowMessage& message)
{
    if (mTimers.empty())
        return false;
    _dword now = Now();
    Timer* next = _null;
    // Picks the timer that has been due longest, comparing by signed difference so the order holds
    // across a wrap of the tick. Of two due at the same moment, the one set first wins.
    for (Timer& timer : mTimers)
        if (IsDue(now, timer.mDue) && (next == _null || std::int32_t(timer.mDue - next->mDue) < 0))
            next = &timer;
    if (next == _null)
        return false;
    // One message however many intervals passed: a late loop does not get a burst of timers.
    next->mDue = now + next->mInterval;
    message = WindowMessage{next->mWindow, _MSG_TIMER, next->mId, 0};
    return true;
}

InstanceClaim WindowSystemBase::ClaimInstance(StringPtr name, StringPtr commandLine, HandOverReceiver onHandOver,
                                              _dword patience)
{
    // Replaces any earlier receiver, whatever the claim's outcome.
    mOnHandOver = std::move(onHandOver);
    return mInstanceLock.Claim(name, commandLine, patience);
}

void WindowSystemBase::PostHandOver(const String& commandLine)
{
    // Window 0 has no procedure: the message only carries the receiver's call into the queue.
    mPosted.push_back(Posted{WindowMessage{0, 0, 0, 0}, [this, commandLine] {
        if (mOnHandOver)
            mOnHandOver(commandLine);
    }});
}

bool WindowSystemBase::PeekMessage(WindowMessage& message)
{
    // Comes before the queue is looked at, so what it posts can be taken in this same call, behind
    // messages already waiting.
    PumpEvents();
    for (String handedOver; mInstanceLock.TakeCommandLine(handedOver);)
        PostHandOver(handedOver);
    if (!mPosted.empty()) {
        // Moved out and popped before the change runs, because the change may itself post messages
        // or destroy windows and so alter mPosted.
        Posted posted = std::move(mPosted.front());
        mPosted.pop_front();
        // Runs before the message is returned, so the window's procedure sees the new state when
        // the event is dispatched.
        if (posted.mChange)
            posted.mChange();
        message = posted.mMessage;
        return true;
    }
    if (mQuitPending) {
        mQuitPending = false;
        message = WindowMessage{0, _MSG_QUIT, std::uintptr_t(mQuitCode), 0};
        return true;
    }
    return TakeDueTimer(message);
}

std::intptr_t WindowSystemBase::Dispatch(const WindowMessage& message)
{
    return Deliver(message);
}

// Shortens a wait so that it ends when the next timer is due: with 50 asked for and timers due in
// 30 and 80 the answer is 30. One timer already due makes it 0, and the later ones cannot raise it
// again.
_dword WindowSystemBase::UntilNextTimer(_dword milliseconds) const
{
    _dword now = Now();
    for (const Timer& timer : mTimers)
        milliseconds = IsDue(now, timer.mDue) ? 0 : std::min(milliseconds, timer.mDue - now);
    return milliseconds;
}

bool WindowSystemBase::SetTimer(WindowHandle window, _dword id, _dword interval)
{
    if (Record(window) == _null)
        return false;
    // A shorter interval is raised to the minimum, so the timer fires less often than asked for.
    interval = std::max(interval, _MIN_TIMER_INTERVAL);
    _dword due = Now() + interval;
    for (Timer& timer : mTimers)
        if (timer.mWindow == window && timer.mId == id) {
            // Restarts in place: a window has at most one timer per id, and its position among
            // equals is kept.
            timer.mInterval = interval;
            timer.mDue = due;
            return true;
        }
    mTimers.push_back(Timer{window, id, interval, due});
    return true;
}

bool WindowSystemBase::KillTimer(WindowHandle window, _dword id)
{
    return std::erase_if(mTimers, [&](const Timer& timer) { return timer.mWindow == window && timer.mId == id; }) > 0;
}

// The low byte must name a virtual key, so modifiers alone, such as 0x300, are refused. A key can
// be taken by any window, while an id need only be unique within its own window.
bool WindowSystemBase::HotKeyFree(WindowHandle window, int id, _dword key) const
{
    if (Record(window) == _null || (key & 0xFF) == 0)
        return false;
    for (const HotKey& other : mHotKeys)
        if (other.mKey == key || (other.mWindow == window && other.mId == id))
            return false;
    return true;
}

// Records the key without checking; callers are to ask HotKeyFree first.
void WindowSystemBase::AddHotKey(WindowHandle window, int id, _dword key)
{
    mHotKeys.push_back(HotKey{window, id, key});
}

// Returns the key that was registered so that the caller can release it. 0 means no such
// registration, which is unambiguous because HotKeyFree never accepts a key of 0.
_dword WindowSystemBase::RemoveHotKey(WindowHandle window, int id)
{
    for (auto key = mHotKeys.begin(); key != mHotKeys.end(); ++key)
        if (key->mWindow == window && key->mId == id) {
            _dword removed = key->mKey;
            mHotKeys.erase(key);
            return removed;
        }
    return 0;
}

// Bits outside _HOTKEY_BITS are dropped before comparing. The first match is enough since
// HotKeyFree lets a key be registered once; false means that nobody holds the key.
bool WindowSystemBase::PostHotKey(_dword key)
{
    key &= _HOTKEY_BITS;
    for (const HotKey& registered : mHotKeys)
        if (registered.mKey == key)
            return Post(registered.mWindow, _MSG_HOT_KEY, std::uintptr_t(registered.mId), std::intptr_t(key));
    return false;
}

_dword WindowSystemBase::RegisteredHotKey(WindowHandle window, int id) const
{
    for (const HotKey& registered : mHotKeys)
        if (registered.mWindow == window && registered.mId == id)
            return registered.mKey;
    return 0;
}

} // namespace Vexel
