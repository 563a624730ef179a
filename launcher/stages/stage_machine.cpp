// The stages of the main loop: the launcher window with the login page, the main window with the
// web game page, the main window with the game loader, and the game stage that follows each.
#include "launcher/stages/stage_machine.h"

#include "common/log.h"
#include "common/log_url.h"
#include "common/string_formatter.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/core/web_window_list.h"
#include "launcher/stages/stage_actions.h"
#include "ui/paint/image_loader.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"
#include "ui/skin/web_window.h"
#include "ui/window_system/boss_key.h"
#include "ui/window_system/message_loop.h"

namespace Vexel {

namespace {

// The title-bar item that shows the current server's name.
constexpr int _ITEM_SERVER_NAME = 1013;

// The context start-up handed over with the hooks: the hooks carry no data of their own.
LauncherContext* sContext = _null;

WindowHandle LauncherHandle()
{
    FrameWindow* launcher = Core().mLauncherWindow;
    return launcher != _null ? launcher->mWindow : 0;
}

bool GameHostCreated()
{
    return InitialiseLoader(Context(), Core().mGameHost);
}

void GameHostDestroyed()
{
    UnloadLoader(Context());
}

// The game host shares the main window's handling: its presses close the dialogs, its keys and
// clicks reach the game, and what the game sends is handled like the main window's messages.
// The loader host paints it first.
class GameHostProcedure final : public IWindowProcedure {
public:
    bool OnMessage(const WindowMessage& message, std::intptr_t& result) override
    {
        return LoaderHostProcedure(Context())->OnMessage(message, result) || OnMainMessage(message, result);
    }
};

GameHostProcedure sGameHostProcedure;

// The game stage's loop waits for messages until the game's next frame is due.
_dword UntilGameStep()
{
    return UntilLoaderStep(Context());
}

// Moves the game page into the main window as a plain child filling its client area; returns the
// window the game host goes into.
WindowHandle AdoptGamePage(WebWindow& page, WindowHandle main, int width, int height)
{
    IWindowSystem& windows = Windows();
    page.HidePage();
    windows.SetStyle(page.mWindow, _STYLE_CHILD | _STYLE_VISIBLE, 0);
    windows.SetParent(page.mWindow, main);
    windows.Move(page.mWindow, 0, 0, width, height);
    InstallPageHooks(page);
    WindowHandle parent = page.mWindow;
    for (WindowHandle child = windows.FirstChild(parent); child != 0; child = windows.FirstChild(child))
        parent = child;
    return parent;
}

void LauncherWindowStage()
{
    LauncherCore& core = Core();
    IWindowSystem& windows = Windows();
    TraceLog(u"[MC] Show frame window, %d, %d", int(core.mLeftLauncher), int(core.mRefreshing));
    if (!core.mLeftLauncher) {
        WindowHandle launcher = LauncherHandle();
        core.mLauncherStageActive = true;
        ShowWindow(launcher);
        HideWindow(MainHandle());
        if (WebWindow* page = core.mGamePage) {
            FrameWindow* frame = core.mLauncherWindow;
            if (page->mType != WebWindow::_POPUP_PAGE && frame != _null)
                windows.Move(page->mWindow, frame->mAttachX, frame->mAttachY, frame->mAttachWidth, frame->mAttachHeight);
            page->ShowPage(false);
        }
        windows.Focus(launcher);
        if (!core.mRefreshing && launcher != 0)
            RunMessageLoop(windows, launcher, _null, true);
        if (!core.mLeftLauncher && !core.mRefreshing) {
            TraceLog(u"[MC] Show frame window return, %d, %d", 0, 0);
            return;
        }
        // The user may have quit while the login page was leaving.
        if (core.mExitState != ExitState::_RUNNING)
            return;
    }
    if (!CreateMainWindowOnce())
        return;
    if (core.mLeftLauncher || core.mRefreshing) {
        TraceLog(u"[MC] No game window, continue loop main window.");
        RunMessageLoop(windows, MainHandle(), ParameterPoll, true);
    }
}

void WebStage()
{
    IWindowSystem& windows = Windows();
    LauncherState& state = State();
    TraceLog(u"[MC] Show web window");
    if (MainHandle() == 0) {
        if (!CreateMainWindowOnce())
            return;
        int width = 0, height = 0;
        windows.GetClientSize(MainHandle(), width, height);
        if (WebWindow* page = AddWebWindow(Context(), _MAIN_WEB_WINDOW_ID, WebWindow::_CHILD_PAGE, MainHandle(), 0, 0, width, height)) {
            page->mOnReset = OnPageReset;
            page->mOnNavigate = OnPageNavigate;
            windows.DisablePageFeatures(page->mWindow, _PAGE_ALL_FEATURES);
            TraceLog(u"[MC] Show page at: %ls", LogURL(state.mStartURL).Text());
            windows.Navigate(page->mWindow, state.mStartURL);
        }
    }
    WindowHandle main = MainHandle();
    ShowWindow(main);
    TellBossKeyTaken();
    if (WebWindow* page = FindWebWindow(Context(), _MAIN_WEB_WINDOW_ID)) {
        if (windows.Placement(main) == WindowPlacement::_MINIMISED)
            windows.Show(main, ShowCommand::_RESTORE);
        int width = 0, height = 0;
        windows.GetClientSize(main, width, height);
        windows.Move(page->mWindow, 0, 0, width, height);
        page->ShowPage(false);
    }
    RunMessageLoop(windows, main, ParameterPoll, true);
}

} // namespace

void RunLoaderStage()
{
    LauncherState& state = State();
    if (!CreateMainWindowOnce())
        return;
    ShowWindow(MainHandle());
    TellBossKeyTaken();
    SetLoaderSource(Context(), String(_LOCAL_LOADER_SOURCE) + state.mLoaderFile, u"");
    ChooseDataDirectory(Context(), state.mUseCurrentPath ? StringPtr() : StringPtr(state.mAppName), state.mAppSize, false);
    for (const String& parameter : state.mLoaderParams)
        if (!parameter.IsEmpty())
            AddLoaderParameter(Context(), u"", parameter);
}

namespace {

void GameStage()
{
    LauncherCore& core = Core();
    LauncherState& state = State();
    IWindowSystem& windows = Windows();
    TraceLog(u"[MC] Show game window, game stage %d, mc type %d", int(core.mGameStage), int(state.mMcType));
    // A quit during the stage before (the parameters may arrive with it) starts no game.
    if (core.mExitState != ExitState::_RUNNING || (core.mGameStage != GamePageStage::_PARAMS && state.mMcType != McType::_LOADER))
        return;
    if (!CreateMainWindowOnce()) {
        TraceLog(u"[MC] Create main window fail");
        return;
    }
    WindowHandle main = MainHandle();
    core.mLeftLauncher = false;
    core.mLauncherStageActive = false;
    HideWindow(LauncherHandle());
    ShowWindow(main);
    if ((state.mWindowFlags & _FLAG_MAXIMISE_AT_START) != 0)
        windows.Show(main, ShowCommand::_MAXIMISE);

    int width = 0, height = 0;
    windows.GetClientSize(main, width, height);
    WindowHandle parent = main;
    if (core.mGamePage != _null)
        parent = AdoptGamePage(*core.mGamePage, main, width, height);
    if (!windows.IsWindow(core.mGameHost)) {
        WindowDesc desc;
        desc.mKind = WindowKind::_GAME_HOST;
        desc.mStyle = _STYLE_CHILD;
        desc.mParent = parent;
        desc.mWidth = width;
        desc.mHeight = height;
        desc.mProcedure = &sGameHostProcedure;
        core.mGameHost = windows.CreateWindow(desc);
        if (core.mGameHost != 0 && core.mGameHostHooks.mOnCreate != _null)
            core.mGameHostHooks.mOnCreate();
    } else {
        InitialiseLoader(Context(), core.mGameHost);
    }
    if (core.mGamePage != _null)
        core.mGamePage->ShowPage(true);
    ShowWindow(core.mGameHost);
    windows.Focus(core.mGameHost);
    // After the game took the focus, which raises the main window.
    TellBossKeyTaken();
    core.mRefreshing = false;
    RunMessageLoop(windows, main, GameIdleStep, false, UntilGameStep);
}

// Puts the page window back into the launcher window: a pop-up beside a layered launcher window
// (a child cannot be drawn into one), a child of it otherwise.
void ReturnPageWindow()
{
    LauncherCore& core = Core();
    IWindowSystem& windows = Windows();
    WebWindow* page = FindWebWindow(Context(), _MAIN_WEB_WINDOW_ID);
    FrameWindow* launcher = core.mLauncherWindow;
    if (page == _null || launcher == _null || launcher->mWindow == 0)
        return;
    page->HidePage();
    if (launcher->mType == _FRAME_LAYERED) {
        windows.SetStyle(page->mWindow, _STYLE_POPUP | _STYLE_VISIBLE, _EXSTYLE_TOOL_WINDOW);
        windows.SetParent(page->mWindow, 0);
        core.mPopupPage = page;
    } else {
        windows.SetStyle(page->mWindow, _STYLE_CHILD | _STYLE_VISIBLE, 0);
        windows.SetParent(page->mWindow, launcher->mWindow);
        core.mPopupPage = _null;
    }
}

} // namespace

LauncherContext& Context()
{
    return *sContext;
}

LauncherState& State()
{
    return sContext->mState;
}

LauncherCore& Core()
{
    return sContext->mCore;
}

IWindowSystem& Windows()
{
    return sContext->mWindows;
}

FrameWindow* Frame(std::uintptr_t index)
{
    if (index >= _STATE_FRAME_COUNT)
        return _null;
    FrameWindow* frame = State().mFrames[index];
    return frame != _null && frame->mWindow != 0 ? frame : _null;
}

WindowHandle MainHandle()
{
    MainWindow* main = State().mMainWindow;
    return main != _null ? main->mWindow : 0;
}

bool IsShown(WindowHandle window)
{
    return window != 0 && Windows().IsVisible(window);
}

void ShowWindow(WindowHandle window)
{
    Windows().Show(window, ShowCommand::_SHOW);
    Windows().Update(window);
}

void HideWindow(WindowHandle window)
{
    Windows().Show(window, ShowCommand::_HIDE);
}

void CentreOverMainWindow(WindowHandle window)
{
    IWindowSystem& windows = Windows();
    WindowRect own, over = windows.ScreenRect();
    if (!windows.GetRect(window, own))
        return;
    windows.GetRect(MainHandle(), over);
    int x = over.mLeft + (over.Width() - own.Width()) / 2;
    int y = over.mTop + (over.Height() - own.Height()) / 2;
    windows.Move(window, x, y, own.Width(), own.Height());
}

void ShowOverMainWindow(WindowHandle window)
{
    Windows().SetOwner(window, MainHandle());
    ShowWindow(window);
    Windows().Focus(window);
}

void FocusUnlessAsking(WindowHandle window)
{
    IWindowSystem& windows = Windows();
    for (int i = _FRAME_SERVER; i <= _FRAME_CONFIRM; i++) {
        FrameWindow* frame = Frame(i);
        if (frame != _null && IsShown(frame->mWindow) && windows.ForegroundWindow() == frame->mWindow)
            return;
    }
    windows.Focus(window);
}

bool StartsWithAny(StringPtr url, const Array<String>& prefixes)
{
    for (const String& prefix : prefixes)
        if (url.StartsWith(prefix))
            return true;
    return false;
}

bool CreateMainWindowOnce()
{
    LauncherState& state = State();
    MainWindow* main = state.mMainWindow;
    if (main == _null)
        return false;
    if (main->mWindow != 0)
        return true;
    // The script's menu calls become the window's menu bar.
    // A picture item's bitmap id names its picture among the program's resources ("101"); one that
    // cannot be loaded (logged) leaves a text item.
    for (const CommandEntry& entry : state.mCommands.TakeMenuBarEntries()) {
        ImagePtr picture = entry.mBitmap != 0 ? LoadResourceImage(StringFormatter::Format(u"%d", entry.mBitmap)) : _null;
        main->mMenuBarItems.Append(MenuBarItem{entry.mId, entry.mCaption, entry.mURL, entry.mRightJustify, picture});
    }
    IWindowSystem& windows = Windows();
    if (!main->Create(windows, state.mWidth, state.mHeight, state.mTitle, state.mWindowFlags))
        return false;
    windows.SetIcon(main->mWindow, LoadResourceImage(_PROGRAM_ICON));
    windows.AddTrayIcon(main->mWindow, state.mTitle);
    if (state.mBossKeyEnabled)
        ApplyBossKey();
    return true;
}

bool GameIdleStep(_dword elapsed)
{
    if (!LoaderLoaded(Context()) && PollLoaderDownload(Context()))
        VerifyAndLoadLoader(Context());
    LoaderStep(Context());
    if (!State().mInfoServer[0].IsEmpty() || !State().mPluginURL.IsEmpty())
        PollServerInfo(Context());
    if (MainWindow* main = State().mMainWindow)
        main->AnimateTitleBar();
    Core().mRefreshing = false;
    return ParameterPoll(elapsed);
}

void InstallCoreHooks(LauncherContext& context)
{
    sContext = &context;
    LauncherCore& core = Core();
    core.mGameHostHooks.mOnCreate = GameHostCreated;
    core.mGameHostHooks.mOnDestroy = GameHostDestroyed;
    if (MainWindow* main = State().mMainWindow) {
        main->mHooks.mOnMessage = OnMainMessage;
        main->mHooks.mOnIdle = GameIdleStep;
        main->mHooks.mOnCommand = OnCoreCommand;
    }
    FrameWindow::sHooks.mOnMessage = OnFrameMessage;
    FrameWindow::sHooks.mOnButton = OnFrameButton;
}

void RunStage()
{
    switch (State().mMcType) {
    case McType::_LAUNCHER_PAGE: LauncherWindowStage(); break;
    case McType::_WEB_GAME: WebStage(); break;
    case McType::_LOADER: RunLoaderStage(); break;
    default: break;
    }
    GameStage();
}

void ResetStage()
{
    LauncherCore& core = Core();
    LauncherState& state = State();
    IWindowSystem& windows = Windows();
    core.mGameStage = GamePageStage::_NONE;
    core.mLeftLauncher = false;
    core.mLoginDone = false;
    core.mCurrentURL.Clear();
    StopDownloadSlot();
    CloseIMAndVideoWindows();
    UnloadLoader(Context());
    if (windows.IsWindow(core.mGameHost)) {
        core.mParamWaitStart = 0;
        if (core.mGameHostHooks.mOnDestroy != _null)
            core.mGameHostHooks.mOnDestroy();
        windows.DestroyWindow(core.mGameHost);
    }
    core.mGameHost = 0;
    if (state.mMcType == McType::_LAUNCHER_PAGE)
        ReturnPageWindow();
    for (int i = 0; i < _FRAME_COUNT; i++)
        if (FrameWindow* frame = Frame(i))
            HideWindow(frame->mWindow);
    if (state.mMcType == McType::_LAUNCHER_PAGE)
        HideWindow(MainHandle());
    if (MainWindow* main = state.mMainWindow) {
        main->UpdateTitleBarItem(_CMD_IM, u"", state.mPrompts[_PROMPT_MESSAGES], _SHOW_NEVER);
        for (int id : {_CMD_USER, _CMD_DROP_DOWN, _ITEM_SERVER_NAME})
            main->UpdateTitleBarItem(id, u"", u"", _SHOW_NEVER);
    }
}

bool AddLauncherPage(LauncherContext& context, int x, int y, int width, int height, StringPtr url, int style, bool flag,
                     _dword frameIndex)
{
    LauncherState& state = context.mState;
    FrameWindow* frame = frameIndex < _STATE_FRAME_COUNT ? state.mFrames[frameIndex] : _null;
    if (frame == _null || frame->mWindow == 0)
        return false;
    WebWindow* page = AddWebWindow(context, _MAIN_WEB_WINDOW_ID, style, frame->mWindow, x, y, width, height);
    if (page == _null)
        return false;
    state.mMcType = McType::_LAUNCHER_PAGE;
    state.mPageURL = url;
    page->mShowWhenDone = flag;
    InstallPageHooks(*page);
    if (style == WebWindow::_POPUP_PAGE) {
        frame->AttachWindow(page->mWindow, x, y, width, height);
        if (frame == context.mCore.mLauncherWindow)
            context.mCore.mPopupPage = page;
    }
    TraceLog(u"[MC] Add page at: %ls", LogURL(state.mPageURL).Text());
    page->HidePage();
    return true;
}

std::intptr_t SendLauncherMessage(LauncherContext& context, _dword message, std::uintptr_t wparam,
                                  std::intptr_t lparam)
{
    IWindowSystem& windows = context.mWindows;
    MainWindow* main = context.mState.mMainWindow;
    WindowHandle target = main != _null ? main->mWindow : 0;
    if (target == 0 || !windows.IsVisible(target)) {
        FrameWindow* launcher = context.mCore.mLauncherWindow;
        target = launcher != _null ? launcher->mWindow : 0;
    }
    if (target == 0)
        return 0;
    return windows.Send(target, message, wparam, lparam);
}

} // namespace Vexel
