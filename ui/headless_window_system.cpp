/*
 * Keeps a table of window records keyed by handle and acts on it without drawing anything, so each
 * window operation becomes a change to a record, a queued message or both. Outside events are
 * queued with Post or PostChange, PeekMessage hands them out one at a time, and Dispatch passes
 * each to the window's procedure through Deliver; Send skips the queue. Timers are looked at when
 * PeekMessage finds neither a posted message nor a pending quit. Handle 0 stands for no window,
 * and calls with an unknown handle return false, 0 or an empty value. DestroyWindow removes
 * whatever else refers to a destroyed window, and PeekMessage depends on that.
 */
#include "ui/headless_window_system.h"

#include "common/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Vexel {

namespace {

// The bits of a stored hot key that name it: virtual key and the three modifiers.
constexpr _dword _HOTKEY_BITS = 0x7FF;

// Example: with due 0xFFFFFFFE and now 5 the difference is 7, so the timer is due although now is
// the smaller number. With the two values swapped it is -7 and the timer waits. A plain now >= due
// would get both wrong.
bool IsDue(_dword now, _dword due)
{
    // The tick wraps; a due time up to half the range behind counts as passed.
    return std::int32_t(now - due) >= 0;
}

} // namespace

// An empty clock selects the system tick and lets Wait really sleep. mSystemClock has to be set
// before clock is moved from, since a moved-from function is in an unspecified state; members are
// initialised in the order of their declaration, not of this list.
HeadlessWindowSystem::HeadlessWindowSystem(Clock clock)
    : mSystemClock(!clock), mClock(clock ? std::move(clock) : Clock(GetTickMilliseconds))
{
}

// The pointer leads into mWindows, so it must not be used once DestroyWindow may have erased the
// entry. Null for 0 and for handles already destroyed, which lets callers pass a parent or focus
// handle without testing it first.
HeadlessWindowSystem::Window* HeadlessWindowSystem::Find(WindowHandle window)
{
    auto found = mWindows.find(window);
    return found != mWindows.end() ? &found->second : _null;
}

const HeadlessWindowSystem::Window* HeadlessWindowSystem::Find(WindowHandle window) const
{
    auto found = mWindows.find(window);
    return found != mWindows.end() ? &found->second : _null;
}

// A window of another kind is treated like a missing one, so the page methods fail on it instead
// of changing page fields that mean nothing there.
HeadlessWindowSystem::Window* HeadlessWindowSystem::FindPage(WindowHandle page)
{
    Window* found = Find(page);
    return found != _null && found->mKind == WindowKind::_PAGE ? found : _null;
}

const HeadlessWindowSystem::Window* HeadlessWindowSystem::FindPage(WindowHandle page) const
{
    // The lookup itself changes nothing, so the const version can share it through the cast.
    return const_cast<HeadlessWindowSystem*>(this)->FindPage(page);
}

// Climbs by mParent only; an owner does not count as a step up. Gives 0 for an unknown window,
// which is how ForegroundWindow reports that nothing has the focus.
WindowHandle HeadlessWindowSystem::TopLevel(WindowHandle window) const
{
    for (const Window* found = Find(window); found != _null && found->mParent != 0; found = Find(window))
        window = found->mParent;
    return Find(window) != _null ? window : 0;
}

// A window counts as within itself. SetParent needs that to refuse a window as its own parent, and
// Show needs it to notice that the focus is on the window itself and not just on a child.
bool HeadlessWindowSystem::IsWithin(WindowHandle window, WindowHandle ancestor) const
{
    for (const Window* found = Find(window); found != _null; found = Find(found->mParent)) {
        if (window == ancestor)
            return true;
        window = found->mParent;
    }
    return false;
}

// Fails with 0 when a parent or owner is named but does not exist, before a handle is used up. No
// message is posted for the new window.
WindowHandle HeadlessWindowSystem::CreateWindow(const WindowDesc& desc)
{
    if (desc.mParent != 0 && Find(desc.mParent) == _null)
        return 0;
    if (desc.mOwner != 0 && Find(desc.mOwner) == _null)
        return 0;
    WindowHandle handle = ++mLastHandle;
    Window& window = mWindows[handle];
    window.mKind = desc.mKind;
    window.mStyle = desc.mStyle;
    window.mExStyle = desc.mExStyle;
    window.mParent = desc.mParent;
    window.mOwner = desc.mOwner;
    // For a child these are offsets in the parent's client area, for a top-level window screen
    // coordinates; GetRect turns the former into the latter.
    window.mRect = WindowRect{desc.mX, desc.mY, desc.mX + desc.mWidth, desc.mY + desc.mHeight};
    window.mNormalRect = window.mRect;
    // The style bit sets the visibility just this once. Later changes go through Show, as SetStyle
    // leaves mShown alone.
    window.mShown = (desc.mStyle & _STYLE_VISIBLE) != 0;
    window.mTitle = desc.mTitle;
    window.mProcedure = desc.mProcedure;
    if (desc.mParent != 0)
        Find(desc.mParent)->mChildren.push_back(handle);
    return handle;
}

// Gathers the window, its children and the windows it owns, and theirs in turn. It only lists
// them, because erasing from mWindows while the loop walks it would break the iteration.
void HeadlessWindowSystem::CollectDestroyed(WindowHandle window, std::vector<WindowHandle>& out) const
{
    // A window can be reached twice, as the child of one doomed window and the property of
    // another. Listing it once keeps DestroyWindow from looking up a record it has already erased,
    // and ends the recursion if the links form a ring.
    if (std::find(out.begin(), out.end(), window) != out.end())
        return;
    out.push_back(window);
    for (const auto& [handle, other] : mWindows)
        if (other.mParent == window || other.mOwner == window)
            CollectDestroyed(handle, out);
}

// Destroys the window with everything below it or owned by it. No procedure is told, and the focus
// is cleared rather than passed to another window.
void HeadlessWindowSystem::DestroyWindow(WindowHandle window)
{
    if (Find(window) == _null)
        return;
    std::vector<WindowHandle> destroyed;
    CollectDestroyed(window, destroyed);
    for (WindowHandle handle : destroyed) {
        // An owned window may sit in a parent that stays.
        if (Window* parent = Find(Find(handle)->mParent)) {
            auto& siblings = parent->mChildren;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
        }
        // The list starts at the window asked for, so a child's parent is usually gone by the time
        // its turn comes; the lookup above then finds nothing and there is no sibling list to
        // repair.
        mWindows.erase(handle);
        if (mFocus == handle)
            mFocus = 0;
    }
    auto gone = [&](WindowHandle handle) { return Find(handle) == _null; };
    std::erase_if(mTimers, [&](const Timer& timer) { return gone(timer.mWindow); });
    std::erase_if(mHotKeys, [&](const HotKey& key) { return gone(key.mWindow); });
    // PeekMessage applies a queued change to its window's record without testing that the window
    // exists, so no entry for a destroyed window may stay in the queue.
    std::erase_if(mPosted, [&](const Posted& posted) { return gone(posted.mMessage.mWindow); });
}

bool HeadlessWindowSystem::IsWindow(WindowHandle window) const
{
    return Find(window) != _null;
}

bool HeadlessWindowSystem::SetStyle(WindowHandle window, _dword style, _dword exStyle)
{
    Window* found = Find(window);
    if (found == _null)
        return false;
    found->mStyle = style;
    found->mExStyle = exStyle;
    return true;
}

_dword HeadlessWindowSystem::Style(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mStyle : 0;
}

_dword HeadlessWindowSystem::ExStyle(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mExStyle : 0;
}

// A parent inside the window's own subtree is refused, since the climbing loops in TopLevel,
// IsWithin and IsVisible would then never end. The rectangle is not converted: the same numbers
// are read as an offset from the new parent. The window goes to the end of the new parent's
// children, even when that is the parent it had.
bool HeadlessWindowSystem::SetParent(WindowHandle window, WindowHandle parent)
{
    Window* found = Find(window);
    if (found == _null || (parent != 0 && (Find(parent) == _null || IsWithin(parent, window))))
        return false;
    if (Window* old = Find(found->mParent)) {
        auto& siblings = old->mChildren;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    found->mParent = parent;
    if (parent != 0)
        Find(parent)->mChildren.push_back(window);
    return true;
}

WindowHandle HeadlessWindowSystem::Parent(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mParent : 0;
}

WindowHandle HeadlessWindowSystem::Owner(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mOwner : 0;
}

// The child that was added earliest among those still there.
WindowHandle HeadlessWindowSystem::FirstChild(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null && !found->mChildren.empty() ? found->mChildren.front() : 0;
}

bool HeadlessWindowSystem::SetTitle(WindowHandle window, StringPtr title)
{
    Window* found = Find(window);
    if (found == _null)
        return false;
    found->mTitle = title;
    return true;
}

String HeadlessWindowSystem::Title(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mTitle : String();
}

// There is no native window behind a handle, so the handle serves as its own id.
_qword HeadlessWindowSystem::NativeId(WindowHandle window) const
{
    return Find(window) != _null ? window : 0;
}

// The window must exist; the callers have checked it. A message goes out just for what changed:
// moving (0, 0, 100, 50) to (10, 0, 110, 50) posts _MSG_MOVE but no _MSG_SIZE. The record is
// updated first, so a handler that asks for the rectangle gets the new one.
void HeadlessWindowSystem::Place(WindowHandle window, const WindowRect& rect, _dword sizeReason)
{
    Window& found = *Find(window);
    WindowRect old = found.mRect;
    found.mRect = rect;
    if (rect.mLeft != old.mLeft || rect.mTop != old.mTop)
        Post(window, _MSG_MOVE, 0, PackPair(rect.mLeft, rect.mTop));
    if (rect.Width() != old.Width() || rect.Height() != old.Height())
        Post(window, _MSG_SIZE, sizeReason, PackPair(rect.Width(), rect.Height()));
}

// Changes the record at once and queues the size messages. Every command except _HIDE leaves the
// window shown, and those that reach the end also give it the focus unless activation is off.
bool HeadlessWindowSystem::Show(WindowHandle window, ShowCommand command)
{
    Window* found = Find(window);
    if (found == _null)
        return false;
    bool activate = true;
    switch (command) {
    case ShowCommand::_HIDE:
        found->mShown = false;
        // The focus may sit on a child, which disappears along with the window, so the whole
        // subtree is tested.
        if (IsWithin(mFocus, window))
            mFocus = 0;
        return true;
    case ShowCommand::_SHOW_NO_ACTIVATE:
        activate = false;
        break;
    case ShowCommand::_SHOW:
        break;
    case ShowCommand::_MINIMISE:
        found->mShown = true;
        if (found->mPlacement != WindowPlacement::_MINIMISED) {
            // Remembered so that _RESTORE can go back to maximised. It is set only on the way into
            // the minimised state; a second _MINIMISE would otherwise overwrite it with false.
            found->mWasMaximised = found->mPlacement == WindowPlacement::_MAXIMISED;
            found->mPlacement = WindowPlacement::_MINIMISED;
            // mRect keeps its value while the message reports size 0, so restoring needs no saved
            // copy of it.
            Post(window, _MSG_SIZE, _SIZE_MINIMISED, 0);
        }
        if (IsWithin(mFocus, window))
            mFocus = 0;
        return true;
    case ShowCommand::_MAXIMISE:
        // Saved only from the normal state, because in the others mRect may hold the maximised
        // area and the way back would be lost.
        if (found->mPlacement == WindowPlacement::_NORMAL)
            found->mNormalRect = found->mRect;
        if (found->mPlacement != WindowPlacement::_MAXIMISED) {
            WindowRect area = mWorkArea;
            if (found->mParent != 0) {
                area = WindowRect{};
                // A child fills its parent's client area, starting at (0, 0) in the parent's
                // coordinates; the work area applies to top-level windows alone.
                GetClientSize(found->mParent, area.mRight, area.mBottom);
            }
            found->mPlacement = WindowPlacement::_MAXIMISED;
            Place(window, area, _SIZE_MAXIMISED);
        }
        break;
    case ShowCommand::_RESTORE:
        // Restoring undoes one step at a time: a window minimised from maximised becomes maximised
        // again, and a second _RESTORE brings back mNormalRect.
        if (found->mPlacement == WindowPlacement::_MINIMISED && found->mWasMaximised) {
            found->mPlacement = WindowPlacement::_MAXIMISED;
            Post(window, _MSG_SIZE, _SIZE_MAXIMISED, PackPair(found->mRect.Width(), found->mRect.Height()));
        } else if (found->mPlacement != WindowPlacement::_NORMAL) {
            bool wasMinimised = found->mPlacement == WindowPlacement::_MINIMISED;
            found->mPlacement = WindowPlacement::_NORMAL;
            // Minimising left mRect as it was, so Place would see no difference and post nothing.
            // The message is posted directly: a 640 by 480 window reports 640 and 480 again after
            // having reported 0.
            if (wasMinimised)
                Post(window, _MSG_SIZE, _SIZE_RESTORED, PackPair(found->mRect.Width(), found->mRect.Height()));
            else
                Place(window, found->mNormalRect, _SIZE_RESTORED);
        }
        break;
    }
    Find(window)->mShown = true;
    // Children are shown without taking the focus. If the focus is already somewhere inside the
    // window it stays there, so showing a window again does not pull it away from a child control.
    if (activate && Parent(window) == 0 && !IsWithin(mFocus, window))
        mFocus = window;
    return true;
}

// Each parent up to the top must be shown as well. A minimised window still counts as visible, and
// a hidden owner makes no difference.
bool HeadlessWindowSystem::IsVisible(WindowHandle window) const
{
    const Window* found = Find(window);
    if (found == _null)
        return false;
    for (; found != _null; found = Find(found->mParent))
        if (!found->mShown)
            return false;
    return true;
}

WindowPlacement HeadlessWindowSystem::Placement(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mPlacement : WindowPlacement::_NORMAL;
}

// Negative sizes are refused; zero is allowed. The normal rectangle follows only in the normal
// state, so moving a maximised window does not change where _RESTORE puts it.
bool HeadlessWindowSystem::Move(WindowHandle window, int x, int y, int width, int height)
{
    Window* found = Find(window);
    if (found == _null || width < 0 || height < 0)
        return false;
    WindowRect rect{x, y, x + width, y + height};
    if (found->mPlacement == WindowPlacement::_NORMAL)
        found->mNormalRect = rect;
    Place(window, rect, found->mPlacement == WindowPlacement::_MAXIMISED ? _SIZE_MAXIMISED : _SIZE_RESTORED);
    return true;
}

// Gives screen coordinates. Example: a child at (10, 10) in a parent placed at (100, 50) with
// insets of 8 on the left and 30 on top is reported at (118, 90). On failure rect is untouched.
bool HeadlessWindowSystem::GetRect(WindowHandle window, WindowRect& rect) const
{
    const Window* found = Find(window);
    if (found == _null)
        return false;
    rect = found->mRect;
    // A child's offset is from its parent's client corner, inside the parent's frame insets.
    for (const Window* parent = Find(found->mParent); parent != _null; parent = Find(parent->mParent)) {
        int dx = parent->mRect.mLeft + parent->mInsets.mLeft, dy = parent->mRect.mTop + parent->mInsets.mTop;
        rect = WindowRect{rect.mLeft + dx, rect.mTop + dy, rect.mRight + dx, rect.mBottom + dy};
    }
    return true;
}

// Insets larger than the window give 0, not a negative size. The outputs are written only on
// success.
bool HeadlessWindowSystem::GetClientSize(WindowHandle window, int& width, int& height) const
{
    const Window* found = Find(window);
    if (found == _null)
        return false;
    width = std::max(0, found->mRect.Width() - found->mInsets.mLeft - found->mInsets.mRight);
    height = std::max(0, found->mRect.Height() - found->mInsets.mTop - found->mInsets.mBottom);
    return true;
}

// Example: a window of 300 by 200 with insets 8, 30, 8 and 8 posts a client size of 284 by 162.
bool HeadlessWindowSystem::SetFrameInsets(WindowHandle window, const WindowRect& insets)
{
    Window* found = Find(window);
    if (found == _null)
        return false;
    // Unchanged insets post nothing; a handler that sets the same insets on each _MSG_SIZE would
    // otherwise keep the queue filled forever.
    if (found->mInsets == insets)
        return true;
    found->mInsets = insets;
    // The client area changed size: its children are placed again.
    int width = 0, height = 0;
    GetClientSize(window, width, height);
    _dword reason = found->mPlacement == WindowPlacement::_MAXIMISED ? _SIZE_MAXIMISED : _SIZE_RESTORED;
    Post(window, _MSG_SIZE, reason, PackPair(width, height));
    return true;
}

// 0 is accepted and takes the focus away from all windows. No message announces the change.
bool HeadlessWindowSystem::Focus(WindowHandle window)
{
    if (window != 0 && Find(window) == _null)
        return false;
    mFocus = window;
    return true;
}

// Accepts a child and brings its top-level window forward. The focus moves only if it was outside
// that window, so the control that had it keeps it.
bool HeadlessWindowSystem::SetForeground(WindowHandle window)
{
    WindowHandle top = TopLevel(window);
    if (top == 0)
        return false;
    if (!IsWithin(mFocus, top))
        mFocus = top;
    return true;
}

WindowHandle HeadlessWindowSystem::ForegroundWindow() const
{
    return TopLevel(mFocus);
}

void HeadlessWindowSystem::Update(WindowHandle)
{
    // Nothing is drawn without a display.
}

void HeadlessWindowSystem::Flash(WindowHandle window)
{
    if (Window* found = Find(window))
        found->mFlashes++;
}

// Counted only; no paint message follows.
void HeadlessWindowSystem::Invalidate(WindowHandle window)
{
    if (Window* found = Find(window))
        found->mInvalidations++;
}

bool HeadlessWindowSystem::SetCursor(WindowHandle window, CursorShape cursor)
{
    Window* found = Find(window);
    if (found == _null)
        return false;
    found->mCursor = cursor;
    return true;
}

bool HeadlessWindowSystem::SetShape(WindowHandle window, const Array<WindowRect>& shape)
{
    Window* found = Find(window);
    if (found == _null)
        return false;
    found->mShape = shape;
    return true;
}

// Recorded for MinSize; Move and Place do not hold windows to it.
bool HeadlessWindowSystem::SetMinSize(WindowHandle window, int width, int height)
{
    Window* found = Find(window);
    if (found == _null || width < 0 || height < 0)
        return false;
    found->mMinWidth = width;
    found->mMinHeight = height;
    return true;
}

WindowRect HeadlessWindowSystem::MinSize(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? WindowRect{0, 0, found->mMinWidth, found->mMinHeight} : WindowRect();
}

// The common end of Send and Dispatch. The result counts only when the procedure returns true. An
// unhandled _MSG_CLOSE destroys the window, so a procedure that wants to keep it open must handle
// the message. A window that is gone, or handle 0 as in _MSG_QUIT, gives 0.
std::intptr_t HeadlessWindowSystem::Deliver(const WindowMessage& message)
{
    Window* found = Find(message.mWindow);
    if (found == _null)
        return 0;
    // The procedure may destroy windows, this one included: nothing found above is used after it.
    IWindowProcedure* procedure = found->mProcedure;
    std::intptr_t result = 0;
    if (procedure != _null && procedure->OnMessage(message, result))
        return result;
    if (message.mMessage == _MSG_CLOSE)
        DestroyWindow(message.mWindow);
    return 0;
}

// Runs the procedure before returning, ahead of anything still waiting in the queue.
std::intptr_t HeadlessWindowSystem::Send(WindowHandle window, _dword message, std::uintptr_t wparam, std::intptr_t lparam)
{
    return Deliver(WindowMessage{window, message, wparam, lparam});
}

bool HeadlessWindowSystem::Post(WindowHandle window, _dword message, std::uintptr_t wparam, std::intptr_t lparam)
{
    if (Find(window) == _null)
        return false;
    mPosted.push_back(Posted{WindowMessage{window, message, wparam, lparam}, {}});
    return true;
}

// Queues a message together with the change it announces. PeekMessage applies the change as it
// takes the message, so the page's state matches the event being handled. LoadPage queues four
// events in a row; changing the record here would show the page as complete while its start is
// still being handled.
bool HeadlessWindowSystem::PostChange(WindowHandle window, _dword message, std::function<void(Window&)> change)
{
    if (FindPage(window) == _null)
        return false;
    mPosted.push_back(Posted{WindowMessage{window, message, 0, 0}, std::move(change)});
    return true;
}

// Kept as a flag outside the queue, so messages posted before or after this call still come first.
// Calling it twice before the quit is taken yields one _MSG_QUIT, with the later code.
void HeadlessWindowSystem::PostQuit(int exitCode)
{
    mQuitPending = true;
    mQuitCode = exitCode;
}

// Picks the timer that has been due longest; on a tie the one set first wins. The due times are
// compared by signed difference for the same reason as in IsDue.
bool HeadlessWindowSystem::TakeDueTimer(WindowMessage& message)
{
    if (mTimers.empty())
        return false;
    _dword now = Now();
    Timer* next = _null;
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

// Takes one message without blocking: posted messages in order, then the quit, then a due timer.
// Timers therefore wait as long as the queue is not empty. False means there is nothing to do at
// the moment.
bool HeadlessWindowSystem::PeekMessage(WindowMessage& message)
{
    if (!mPosted.empty()) {
        // Taken off the queue before the change runs, so the entry no longer depends on the
        // queue's storage.
        Posted posted = std::move(mPosted.front());
        mPosted.pop_front();
        if (posted.mChange)
            posted.mChange(*Find(posted.mMessage.mWindow));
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

std::intptr_t HeadlessWindowSystem::Dispatch(const WindowMessage& message)
{
    return Deliver(message);
}

void HeadlessWindowSystem::Wait(_dword milliseconds)
{
    if (!mSystemClock || !mPosted.empty() || mQuitPending)
        return;
    _dword now = Now();
    // Finds the shortest wait: with a limit of 100 and timers due in 40 and 15 it sleeps 15. IsDue
    // has to be asked first, because the subtraction is unsigned: due 100 at tick 105 would give
    // 4294967291 and hide the overdue timer. Once 0 is reached, min keeps it.
    for (const Timer& timer : mTimers)
        milliseconds = IsDue(now, timer.mDue) ? 0 : std::min(milliseconds, timer.mDue - now);
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// A window and id name one timer. Setting it again changes the interval and restarts the countdown
// instead of adding a second timer. Intervals below _MIN_TIMER_INTERVAL are raised to it.
bool HeadlessWindowSystem::SetTimer(WindowHandle window, _dword id, _dword interval)
{
    if (Find(window) == _null)
        return false;
    interval = std::max(interval, _MIN_TIMER_INTERVAL);
    _dword due = Now() + interval;
    for (Timer& timer : mTimers)
        if (timer.mWindow == window && timer.mId == id) {
            timer.mInterval = interval;
            timer.mDue = due;
            return true;
        }
    mTimers.push_back(Timer{window, id, interval, due});
    return true;
}

bool HeadlessWindowSystem::KillTimer(WindowHandle window, _dword id)
{
    return std::erase_if(mTimers, [&](const Timer& timer) { return timer.mWindow == window && timer.mId == id; }) > 0;
}

// Ids are not checked for duplicates. Of the picture only its presence is kept.
bool HeadlessWindowSystem::AddMenuBarItem(WindowHandle window, int id, StringPtr caption, const ImagePtr& picture,
                                          bool rightJustify)
{
    Window* found = Find(window);
    if (found == _null)
        return false;
    found->mMenuBar.push_back(MenuItem{id, caption, picture != _null, rightJustify});
    return true;
}

// A bar exists exactly while it has items, so removing an empty one fails.
bool HeadlessWindowSystem::RemoveMenuBar(WindowHandle window)
{
    Window* found = Find(window);
    if (found == _null || found->mMenuBar.empty())
        return false;
    found->mMenuBar.clear();
    return true;
}

std::vector<HeadlessWindowSystem::MenuItem> HeadlessWindowSystem::MenuBar(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mMenuBar : std::vector<MenuItem>();
}

bool HeadlessWindowSystem::ChooseMenuItem(WindowHandle window, int id)
{
    const Window* found = Find(window);
    if (found == _null)
        return false;
    // Posts once, for the first item with the id, even if several share it.
    for (const MenuItem& item : found->mMenuBar)
        if (item.mId == id)
            return Post(window, _MSG_COMMAND, std::uintptr_t(id), 0);
    return false;
}

// Bits outside the mask are dropped first: 0x1241 is stored as 0x241. A key of modifiers alone,
// such as 0x300, has a zero low byte and is refused. So is a key that any window has registered,
// or an id this window already uses; the old registration stays in force.
bool HeadlessWindowSystem::RegisterHotKey(WindowHandle window, int id, _dword key)
{
    key &= _HOTKEY_BITS;
    if (Find(window) == _null || (key & 0xFF) == 0)
        return false;
    if (std::find(mTakenHotKeys.begin(), mTakenHotKeys.end(), key) != mTakenHotKeys.end())
        return false;
    for (const HotKey& other : mHotKeys)
        if (other.mKey == key || (other.mWindow == window && other.mId == id))
            return false;
    mHotKeys.push_back(HotKey{window, id, key});
    return true;
}

bool HeadlessWindowSystem::UnregisterHotKey(WindowHandle window, int id)
{
    return std::erase_if(mHotKeys, [&](const HotKey& key) { return key.mWindow == window && key.mId == id; }) > 0;
}

// Masked like the stored keys so that the two compare equal. Registration refuses duplicates, so
// at most one window matches; it gets its id and the masked key.
bool HeadlessWindowSystem::PressHotKey(_dword key)
{
    key &= _HOTKEY_BITS;
    for (const HotKey& registered : mHotKeys)
        if (registered.mKey == key)
            return Post(registered.mWindow, _MSG_HOT_KEY, std::uintptr_t(registered.mId), std::intptr_t(key));
    return false;
}

_dword HeadlessWindowSystem::RegisteredHotKey(WindowHandle window, int id) const
{
    for (const HotKey& registered : mHotKeys)
        if (registered.mWindow == window && registered.mId == id)
            return registered.mKey;
    return 0;
}

bool HeadlessWindowSystem::SetIcon(WindowHandle window, const ImagePtr& icon)
{
    Window* found = Find(window);
    if (found == _null)
        return false;
    found->mIcon = icon;
    return true;
}

ImagePtr HeadlessWindowSystem::Icon(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mIcon : ImagePtr();
}

// One icon for each window: a second call fails and leaves the first tip in place. Longer tips are
// cut to _MAX_TRAY_TIP.
bool HeadlessWindowSystem::AddTrayIcon(WindowHandle window, StringPtr tip)
{
    Window* found = Find(window);
    if (found == _null || found->mTrayIcon)
        return false;
    found->mTrayIcon = true;
    found->mTrayTip = String(tip.Text(), int(std::min(tip.Length(), _MAX_TRAY_TIP)));
    return true;
}

bool HeadlessWindowSystem::RemoveTrayIcon(WindowHandle window)
{
    Window* found = Find(window);
    if (found == _null || !found->mTrayIcon)
        return false;
    found->mTrayIcon = false;
    found->mTrayTip.Clear();
    return true;
}

bool HeadlessWindowSystem::ClickTray(WindowHandle window)
{
    return HasTrayIcon(window) && Post(window, _MSG_TRAY, 0, _MSG_LBUTTON_DOWN);
}

bool HeadlessWindowSystem::HasTrayIcon(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null && found->mTrayIcon;
}

String HeadlessWindowSystem::TrayTip(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mTrayTip : String();
}

_dword HeadlessWindowSystem::FlashCount(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mFlashes : 0;
}

_dword HeadlessWindowSystem::InvalidateCount(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mInvalidations : 0;
}

CursorShape HeadlessWindowSystem::Cursor(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mCursor : CursorShape::_ARROW;
}

Array<WindowRect> HeadlessWindowSystem::Shape(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mShape : Array<WindowRect>();
}

QuestionAnswer HeadlessWindowSystem::Ask(WindowHandle owner, StringPtr text, StringPtr caption, QuestionButtons buttons,
                                         QuestionIcon icon)
{
    // Recorded before the answer is looked up, so questions without a scripted answer are listed
    // too. Answers are used up in the order queued and are not matched against the buttons.
    mQuestions.push_back(Question{owner, text, caption, buttons, icon});
    if (mAnswers.empty())
        return QuestionAnswer::_FAILED;
    QuestionAnswer answer = mAnswers.front();
    mAnswers.pop_front();
    return answer;
}

// Only notes the request. No load starts and PageURL stays the same until the page load calls are
// made and their messages taken. An empty address is refused and not noted.
bool HeadlessWindowSystem::Navigate(WindowHandle page, StringPtr url)
{
    Window* found = FindPage(page);
    if (found == _null || url.IsEmpty())
        return false;
    found->mNavigations.emplace_back(url);
    return true;
}

bool HeadlessWindowSystem::Reload(WindowHandle page)
{
    Window* found = FindPage(page);
    if (found == _null)
        return false;
    found->mReloads++;
    return true;
}

bool HeadlessWindowSystem::StopLoading(WindowHandle page)
{
    Window* found = FindPage(page);
    if (found == _null)
        return false;
    found->mStops++;
    return true;
}

String HeadlessWindowSystem::PageURL(WindowHandle page) const
{
    const Window* found = FindPage(page);
    return found != _null ? found->mURL : String();
}

PageReadyState HeadlessWindowSystem::ReadyState(WindowHandle page) const
{
    const Window* found = FindPage(page);
    return found != _null ? found->mReadyState : PageReadyState::_UNINITIALISED;
}

bool HeadlessWindowSystem::DisablePageFeatures(WindowHandle page, _dword features)
{
    Window* found = FindPage(page);
    if (found == _null)
        return false;
    // Bits are only ever cleared, so repeated calls add up and a feature once off stays off for
    // this window.
    found->mFeatures &= ~features;
    return true;
}

// Appends to params without emptying it, so entries the caller already had stay in front. Nothing
// is added between the commit of a new page and its finish.
bool HeadlessWindowSystem::GetPageParams(WindowHandle page, Array<PageParam>& params) const
{
    const Window* found = FindPage(page);
    if (found == _null)
        return false;
    for (const PageParam& pair : found->mParams.Pairs())
        params.Append(pair);
    return true;
}

// Later maximising uses the new work area; windows already maximised keep their rectangle and get
// no message.
void HeadlessWindowSystem::SetScreen(const WindowRect& screen, const WindowRect& workArea)
{
    mScreen = screen;
    mWorkArea = workArea;
}

bool HeadlessWindowSystem::RequestClose(WindowHandle window)
{
    return Post(window, _MSG_CLOSE, 0, 0);
}

bool HeadlessWindowSystem::StartPageLoad(WindowHandle page, StringPtr url)
{
    // The change runs when the message is taken, after this call has returned, so it holds its own
    // String and not the caller's url.
    String target(url);
    return PostChange(page, _MSG_PAGE_STARTED, [target](Window& window) {
        window.mLoadingURL = target;
        window.mReadyState = PageReadyState::_LOADING;
    });
}

bool HeadlessWindowSystem::CommitPageLoad(WindowHandle page)
{
    return PostChange(page, _MSG_PAGE_COMMITTED, [](Window& window) {
        // The new document replaces the old one: its params are not known yet.
        window.mURL = window.mLoadingURL;
        window.mParams.Clear();
    });
}

bool HeadlessWindowSystem::BeginPageScripts(WindowHandle page)
{
    // No change to the record goes with this event; PeekMessage skips the empty function and just
    // hands out the message.
    return PostChange(page, _MSG_PAGE_DOCUMENT_START, {});
}

bool HeadlessWindowSystem::FinishPageLoad(WindowHandle page, const Array<PageParam>& elements)
{
    // Held by the queued change for the same reason as the address in StartPageLoad.
    Array<PageParam> kept(elements);
    return PostChange(page, _MSG_PAGE_FINISHED, [kept](Window& window) {
        window.mParams.Clear();
        for (const PageParam& element : kept)
            window.mParams.Add(element.mName, element.mValue);
        window.mReadyState = PageReadyState::_COMPLETE;
    });
}

bool HeadlessWindowSystem::FailPageLoad(WindowHandle page)
{
    // The load is over; the page keeps whatever it showed before.
    return PostChange(page, _MSG_PAGE_FAILED, [](Window& window) { window.mReadyState = PageReadyState::_COMPLETE; });
}

// Only queues the four events: the page looks unchanged until the loop takes them. If the window
// is not a page the first step fails and nothing is queued; otherwise all four go in, since
// queuing one cannot make the next fail.
bool HeadlessWindowSystem::LoadPage(WindowHandle page, StringPtr url, const Array<PageParam>& elements)
{
    return StartPageLoad(page, url) && CommitPageLoad(page) && BeginPageScripts(page) && FinishPageLoad(page, elements);
}

std::vector<String> HeadlessWindowSystem::Navigations(WindowHandle page) const
{
    const Window* found = FindPage(page);
    return found != _null ? found->mNavigations : std::vector<String>();
}

_dword HeadlessWindowSystem::ReloadCount(WindowHandle page) const
{
    const Window* found = FindPage(page);
    return found != _null ? found->mReloads : 0;
}

_dword HeadlessWindowSystem::StopCount(WindowHandle page) const
{
    const Window* found = FindPage(page);
    return found != _null ? found->mStops : 0;
}

_dword HeadlessWindowSystem::PageFeatures(WindowHandle page) const
{
    const Window* found = FindPage(page);
    return found != _null ? found->mFeatures : 0;
}

} // namespace Vexel
