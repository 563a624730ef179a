/*
 * Implements the window system without a display: calls that would show something only change or
 * count fields of the window's record, and further methods read those fields back. Other methods
 * play the user and the browser, posting the messages that a menu choice, a tray click, a hot key
 * or a page load would cause. Page loads go through PostChange, which ties a change of the page's
 * record to its message. The expected order is StartPageLoad, CommitPageLoad, BeginPageScripts,
 * then FinishPageLoad, with FailPageLoad as the other way to end; LoadPage runs the successful
 * sequence.
 */
#include "ui/headless/headless_window_system.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Vexel {

HeadlessWindowSystem::HeadlessWindowSystem(Clock clock) : WindowSystemBase(std::move(clock)) {}

_qword HeadlessWindowSystem::NativeId(WindowHandle window) const
{
    // There is no native window, so the handle stands in for its id; an unknown handle gives 0.
    return Find(window) != _null ? window : 0;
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

void HeadlessWindowSystem::Invalidate(WindowHandle window)
{
    if (Window* found = Find(window))
        found->mInvalidations++;
}

WindowRect HeadlessWindowSystem::MinSize(WindowHandle window) const
{
    const Window* found = Find(window);
    // The minimum size travels in the last two members of the rectangle; the first two are always
    // 0.
    return found != _null ? WindowRect{0, 0, found->mMinWidth, found->mMinHeight} : WindowRect();
}

void HeadlessWindowSystem::Wait(_dword milliseconds)
{
    // Sleeping makes sense only when the system clock drives the timers. With a clock supplied by
    // the caller this returns at once, as it does when a message is ready.
    if (!UsesSystemClock() || HasReadyMessage())
        return;
    milliseconds = UntilNextTimer(milliseconds);
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool HeadlessWindowSystem::AddMenuBarItem(WindowHandle window, int id, StringPtr caption, const ImagePtr& picture,
                                          bool rightJustify)
{
    Window* found = Find(window);
    if (found == _null)
        return false;
    // Only whether a picture was given is kept, not the picture. Ids are not checked for
    // duplicates.
    found->mMenuBar.push_back(MenuItem{id, caption, picture != _null, rightJustify});
    return true;
}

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
    // With a repeated id the first item answers, and one message is posted.
    for (const MenuItem& item : found->mMenuBar)
        if (item.mId == id)
            return Post(window, _MSG_COMMAND, std::uintptr_t(id), 0);
    return false;
}

bool HeadlessWindowSystem::RegisterHotKey(WindowHandle window, int id, _dword key)
{
    // Masked before any comparison, so bits outside _HOTKEY_BITS cannot make a taken key look
    // free. Entries of mTakenHotKeys have to be in the same masked form to match.
    key &= _HOTKEY_BITS;
    if (!HotKeyFree(window, id, key) ||
        std::find(mTakenHotKeys.begin(), mTakenHotKeys.end(), key) != mTakenHotKeys.end())
        return false;
    AddHotKey(window, id, key);
    return true;
}

bool HeadlessWindowSystem::UnregisterHotKey(WindowHandle window, int id)
{
    return RemoveHotKey(window, id) != 0;
}

bool HeadlessWindowSystem::PressHotKey(_dword key)
{
    return PostHotKey(key);
}

ImagePtr HeadlessWindowSystem::Icon(WindowHandle window) const
{
    const Window* found = Find(window);
    return found != _null ? found->mIcon : ImagePtr();
}

bool HeadlessWindowSystem::AddTrayIcon(WindowHandle window, StringPtr tip)
{
    Window* found = Find(window);
    // A window has at most one tray icon: a second call is refused and leaves the first tip in
    // place.
    if (found == _null || found->mTrayIcon)
        return false;
    found->mTrayIcon = true;
    // A longer tip is cut to its first _MAX_TRAY_TIP characters, not refused.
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
    // The mouse message goes in the last parameter, with 0 before it. Without an icon nothing is
    // posted.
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
    // An unknown window and one that never flashed both read as 0.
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
    // Recorded before the answers are looked at, so a question without a prepared answer is listed
    // too. Answers are used up in order: with one prepared, the first call gets it and the second
    // gets _FAILED.
    mQuestions.push_back(Question{owner, text, caption, buttons, icon});
    if (mAnswers.empty())
        return QuestionAnswer::_FAILED;
    QuestionAnswer answer = mAnswers.front();
    mAnswers.pop_front();
    return answer;
}

bool HeadlessWindowSystem::Navigate(WindowHandle page, StringPtr url)
{
    Window* found = FindPage(page);
    if (found == _null || url.IsEmpty())
        return false;
    // Only the request is noted. The URL and ready state stay as they are until the caller plays
    // the load with StartPageLoad and the steps after it.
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
    // Clears the named bits and leaves the others: 7 with features 2 becomes 5. Repeating a call
    // changes nothing more.
    found->mFeatures &= ~features;
    return true;
}

bool HeadlessWindowSystem::QueryPageCookies(StringPtr url, CookieAnswer answer)
{
    auto found = mCookies.find(url.Text());
    // On false the answer function is not called, so the caller must not wait for it. The URL has
    // to match a key of mCookies exactly.
    if (found == mCookies.end() || !answer)
        return false;
    // The posted call takes the cookies as they are now rather than a reference into mCookies,
    // which may change before it runs.
    PostCall([answer = std::move(answer), cookies = found->second] { answer(cookies); });
    return true;
}

bool HeadlessWindowSystem::GetPageParams(WindowHandle page, Array<PageParam>& params) const
{
    const Window* found = FindPage(page);
    if (found == _null)
        return false;
    // Appends to what the caller's array already holds; it is not cleared first.
    for (const PageParam& pair : found->mParams.Pairs())
        params.Append(pair);
    return true;
}

void HeadlessWindowSystem::SetScreen(const WindowRect& screen, const WindowRect& workArea)
{
    mScreen = screen;
    mWorkArea = workArea;
}

bool HeadlessWindowSystem::RequestClose(WindowHandle window)
{
    return Post(window, _MSG_CLOSE, 0, 0);
}

bool HeadlessWindowSystem::PostChange(WindowHandle page, _dword message, std::function<void(Window&)> change)
{
    // An empty function must not be wrapped in the lambda below, since calling it would throw; the
    // message then goes out without a change.
    if (!change)
        return PostPageEvent(page, message, {});
    // Messages for a destroyed window are dropped with it: the page is there when this runs.
    return PostPageEvent(page, message, [this, page, change = std::move(change)] { change(*Find(page)); });
}

bool HeadlessWindowSystem::StartPageLoad(WindowHandle page, StringPtr url)
{
    // The change runs after this call has returned, so it holds its own String instead of the
    // caller's StringPtr.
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
    // Changes nothing in the record: the page is still loading and its params are still empty
    // after a commit.
    return PostChange(page, _MSG_PAGE_DOCUMENT_START, {});
}

bool HeadlessWindowSystem::FinishPageLoad(WindowHandle page, const Array<PageParam>& elements)
{
    Array<PageParam> kept(elements);
    return PostChange(page, _MSG_PAGE_FINISHED, [kept](Window& window) {
        // The given elements replace the params, so finishing twice does not pile them up. Only
        // here does a successful load become _COMPLETE.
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

bool HeadlessWindowSystem::LoadPage(WindowHandle page, StringPtr url, const Array<PageParam>& elements)
{
    // Stops at the first step that is refused, so a handle that is no page posts nothing. The
    // steps share one queue and rely on their order: the commit needs the URL set by the start.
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
    // 0 means either no such page or a page with every feature disabled.
    return found != _null ? found->mFeatures : 0;
}

} // namespace Vexel
