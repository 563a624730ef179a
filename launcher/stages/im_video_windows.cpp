// The IM and video windows beside the main window: the operator's chat page, opened and hidden
// from title-bar item 1012, and the video page a game page opens. Both wear the IM skin of the
// launcher script; the IM window only hides when closed, the video window stays inside the main
// window and above it while the main window is active.
#include "common/log.h"
#include "common/log_url.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/core/web_window_list.h"
#include "launcher/stages/stage_actions.h"
#include "ui/paint/image_loader.h"
#include "ui/skin/command_list.h"
#include "ui/skin/main_window.h"
#include "ui/skin/web_window.h"

namespace Vexel {

namespace {

// Their places in the page list, apart from the main page (-1) and the URL-menu pages (ids > 0).
constexpr int _IM_WINDOW_ID = -2;
constexpr int _VIDEO_WINDOW_ID = -3;
// Automatic IM placement: under item 1012, kept this far inside the main window's right edge;
// without the item, this far from the screen's right edge at this height.
constexpr int _IM_MAIN_EDGE_GAP = 6;
constexpr int _IM_SCREEN_EDGE_GAP = 30;
constexpr int _IM_SCREEN_TOP = 60;

void ApplySkin(WebWindow& page, bool im, StringPtr title)
{
    const LauncherState& state = State();
    IWindowSystem& windows = Windows();
    page.mBorderColor = _dword(state.mImBorderColor);
    page.mTitleColor = _dword(state.mImTitleColor);
    page.mTitleFont = state.mImFont;
    page.mTitleSuffix = im ? StringPtr(state.mImTitleSuffix) : StringPtr();
    page.mCloseHides = im;
    page.SetTitleBar(LoadResourceImage(state.mImTitleBack), LoadResourceImage(state.mImCloseNormal),
                     LoadResourceImage(state.mImCloseHover), state.mImCloseTop, state.mImCloseRight);
    // Plug-ins stay allowed: a chat or video page may need them.
    windows.DisablePageFeatures(page.mWindow, _PAGE_DIALOGS | _PAGE_SCROLL_BARS | _PAGE_CONTEXT_MENU);
    windows.SetTitle(page.mWindow, title);
}

void IMPosition(int& x, int& y)
{
    const LauncherState& state = State();
    IWindowSystem& windows = Windows();
    x = state.mImX;
    y = state.mImY;
    if (x != 0 || y != 0)
        return;
    const MainWindow* main = state.mMainWindow;
    const TitleBarItem* item = main != _null ? main->FindTitleBarItem(_CMD_IM) : _null;
    WindowRect mainRect;
    if (item != _null && windows.GetRect(main->mWindow, mainRect)) {
        int left = mainRect.mLeft + item->mHitRect.mLeft;
        int bottom = mainRect.mTop + item->mHitRect.mBottom;
        // A hidden or undrawn item lies at negative coordinates.
        if (item->mHitRect.mLeft >= 0 && bottom > 0) {
            x = left;
            if (left + state.mImWidth > mainRect.mRight - _IM_MAIN_EDGE_GAP)
                x = mainRect.mRight - _IM_MAIN_EDGE_GAP - state.mImWidth;
            y = bottom;
            return;
        }
    }
    x = windows.ScreenRect().Width() - state.mImWidth - _IM_SCREEN_EDGE_GAP;
    y = _IM_SCREEN_TOP;
}

// Shows a page window that can be seen, restored and in front.
void BringForward(WebWindow& page, bool force)
{
    IWindowSystem& windows = Windows();
    page.ShowPage(force);
    if (!windows.IsVisible(page.mWindow))
        return;
    windows.Show(page.mWindow, ShowCommand::_RESTORE);
    windows.SetForeground(page.mWindow);
}

} // namespace

void OpenIMWindow(StringPtr url, StringPtr title, bool recreate)
{
    LauncherCore& core = Core();
    const LauncherState& state = State();
    IWindowSystem& windows = Windows();
    if (recreate)
        RemoveWebWindow(Context(), core.mImWindow);
    int x = 0, y = 0;
    IMPosition(x, y);
    if (WebWindow* im = core.mImWindow) {
        if (windows.IsVisible(im->mWindow) && windows.Placement(im->mWindow) != WindowPlacement::_MINIMISED) {
            im->HidePage();
            return;
        }
        if (MainWindow* main = state.mMainWindow)
            main->SetBlinkItem(0);
        windows.Move(im->mWindow, x, y, state.mImWidth, state.mImHeight);
        // A page that has not loaded yet shows itself when it has.
        BringForward(*im, false);
        return;
    }
    if (url.IsEmpty())
        return;
    TraceLog(u"[MC] Open IM window: %ls, %ls, xy(%d, %d), wh(%d, %d)", LogURL(url).Text(), title.Text(), x, y, state.mImWidth,
             state.mImHeight);
    WebWindow* im = AddWebWindow(Context(), _IM_WINDOW_ID, WebWindow::_IM, MainHandle(), x, y, state.mImWidth, state.mImHeight);
    if (im == _null)
        return;
    core.mImWindow = im;
    // Opened before its page has loaded, it shows itself once the page's scripts start.
    im->mShowWhenDone = true;
    ApplySkin(*im, true, title);
    windows.Navigate(im->mWindow, url);
    im->HidePage();
    FocusUnlessAsking(MainHandle());
}

void ToggleIMWindow(StringPtr url, StringPtr title)
{
    OpenIMWindow(url, title, false);
}

bool OpenVideoWindow(int x, int y, int width, int height, StringPtr title, StringPtr url)
{
    LauncherCore& core = Core();
    IWindowSystem& windows = Windows();
    if (url.IsEmpty())
        return false;
    if (WebWindow* video = core.mVideoWindow) {
        if (windows.IsWindow(video->mWindow)) {
            BringForward(*video, true);
            return true;
        }
        // Its close button destroyed the window: the record goes too.
        RemoveWebWindow(Context(), video);
    }
    WebWindow* video = AddWebWindow(Context(), _VIDEO_WINDOW_ID, WebWindow::_VIDEO, MainHandle(), x, y, width, height);
    if (video == _null)
        return false;
    core.mVideoWindow = video;
    ApplySkin(*video, false, title);
    windows.Navigate(video->mWindow, url);
    SetVideoTopmost(true);
    video->ShowPage(true);
    FocusUnlessAsking(MainHandle());
    return true;
}

void SetVideoTopmost(bool active)
{
    WebWindow* video = Core().mVideoWindow;
    if (video == _null || video->mTopmost == active)
        return;
    IWindowSystem& windows = Windows();
    _dword exStyle = windows.ExStyle(video->mWindow);
    exStyle = active ? exStyle | _EXSTYLE_TOPMOST : exStyle & ~_EXSTYLE_TOPMOST;
    if (windows.SetStyle(video->mWindow, windows.Style(video->mWindow), exStyle))
        video->mTopmost = active;
}

void FollowMainWindow()
{
    WebWindow* video = Core().mVideoWindow;
    IWindowSystem& windows = Windows();
    WindowRect owner, own;
    if (video == _null || !windows.GetRect(video->mOwner, owner) || !windows.GetRect(video->mWindow, own))
        return;
    windows.Move(video->mWindow, owner.mLeft + video->mX, owner.mTop + video->mY, own.Width(), own.Height());
}

void CloseIMAndVideoWindows()
{
    LauncherCore& core = Core();
    RemoveWebWindow(Context(), core.mImWindow);
    RemoveWebWindow(Context(), core.mVideoWindow);
}

} // namespace Vexel
