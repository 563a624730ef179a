// Switch location: the main page goes to another address (the exit page, a server, a reload), and
// the address decides which face the next stage shows.
#include "common/log.h"
#include "common/log_url.h"
#include "launcher/core/web_window_list.h"
#include "launcher/stages/stage_actions.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/web_window.h"

namespace Vexel {

namespace {

// A fresh page in the old one's place: same parent (or, for a pop-up, same owner), position and
// size, with the core's hooks and without the page features the launcher never allows.
WebWindow* RestartPage(WebWindow& old)
{
    LauncherCore& core = Core();
    IWindowSystem& windows = Windows();
    bool popup = old.mType == WebWindow::_POPUP_PAGE;
    WindowHandle oldWindow = old.mWindow;
    WindowHandle base = popup ? old.mOwner : windows.Parent(oldWindow);
    WindowRect rect, baseRect;
    windows.GetRect(oldWindow, rect);
    windows.GetRect(base, baseRect);
    bool showWhenDone = old.mShowWhenDone;
    core.mGamePage = _null;
    bool wasPopupPage = core.mPopupPage == &old;
    RemoveWebWindow(Context(), &old);

    WebWindow* page = AddWebWindow(Context(), _MAIN_WEB_WINDOW_ID, popup ? WebWindow::_POPUP_PAGE : WebWindow::_CHILD_PAGE, base,
                                   rect.mLeft - baseRect.mLeft, rect.mTop - baseRect.mTop, rect.Width(), rect.Height());
    core.mPopupPage = wasPopupPage ? page : core.mPopupPage;
    if (FrameWindow* launcher = core.mLauncherWindow; launcher != _null && launcher->mAttached == oldWindow)
        launcher->mAttached = page != _null ? page->mWindow : 0;
    if (page == _null)
        return _null;
    page->mShowWhenDone = showWhenDone;
    InstallPageHooks(*page);
    windows.DisablePageFeatures(page->mWindow, _PAGE_ALL_FEATURES);
    return page;
}

} // namespace

void SwitchLocation(StringPtr url, bool restart)
{
    LauncherCore& core = Core();
    LauncherState& state = State();
    IWindowSystem& windows = Windows();
    TraceLog(u"[MC] Switch location to: %ls, restart %d", LogURL(url).Text(), int(restart));
    core.mParamWaitStart = 0;
    WebWindow* page = FindWebWindow(Context(), _MAIN_WEB_WINDOW_ID);
    if (page != _null && restart)
        page = RestartPage(*page);
    if (page == _null)
        return;
    windows.Navigate(page->mWindow, url);
    if (windows.PageURL(page->mWindow) == url) {
        state.mMcType = McType::_WEB_GAME;
        return;
    }
    if (StartsWithAny(url, state.mFrameURLs)) {
        state.mMcType = McType::_LAUNCHER_PAGE;
        TraceLog(u"[MC] Switching to frame url %ls", LogURL(url).Text());
        core.mGameStage = GamePageStage::_NONE;
        core.mRefreshing = false;
        return;
    }
    state.mMcType = McType::_WEB_GAME;
}

} // namespace Vexel
