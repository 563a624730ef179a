// The main window's commands: title-bar items, menus and window buttons.
#include "common/log.h"
#include "common/log_url.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/core/web_window_list.h"
#include "launcher/install/install_files.h"
#include "launcher/script_api/vexel_launcher_actions.h"
#include "launcher/stages/stage_actions.h"
#include "launcher/stages/stage_machine.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"
#include "ui/skin/web_window.h"

namespace Vexel {

namespace {

// The message that tells a running game to reload its page.
constexpr _dword _MSG_GAME_REFRESH = 1091;

// Shows the page under id and hides every other one; creates it in the main window's client area
// (navigated to url) when it is missing and create is set.
void ShowOnlyPage(int id, StringPtr url, bool create)
{
    IWindowSystem& windows = Windows();
    WebWindow* page = FindWebWindow(Context(), id);
    // The address is used only when the page is created; a page that already exists is shown again
    // with whatever it holds. If nothing is found or created, page stays null, so the loop below
    // hides every listed page and none is shown.
    if (page == _null && create) {
        int width = 0, height = 0;
        windows.GetClientSize(MainHandle(), width, height);
        page = AddWebWindow(Context(), id, WebWindow::_CHILD_PAGE, MainHandle(), 0, 0, width, height);
        if (page != _null)
            windows.Navigate(page->mWindow, url);
    }
    for (const LauncherWebWindowEntry& entry : State().mWebWindows)
        if (entry.mWindow != page)
            entry.mWindow->HidePage();
    if (page != _null)
        page->ShowPage(false);
}

// With the loader the host window is shown and a missing main page is not created. In the other
// modes the main page is created when missing, with an empty address. The focus request names the
// host window either way.
void ShowGame()
{
    WindowHandle host = Core().mGameHost;
    bool loader = State().mMcType == McType::_LOADER;
    if (loader)
        ShowWindow(host);
    ShowOnlyPage(_MAIN_WEB_WINDOW_ID, u"", !loader);
    FocusUnlessAsking(host);
}

void ShowMenuPage(int id, StringPtr url)
{
    // In loader mode the game sits in the host window, so that window is hidden and the focus is
    // taken off it before the page comes up.
    if (State().mMcType == McType::_LOADER) {
        HideWindow(Core().mGameHost);
        Windows().Focus(0);
    }
    ShowOnlyPage(id, url, true);
}

// The dialogs and the IM window are put away before the main window is minimised; the video window
// is not handled here.
void Minimise()
{
    for (int i : {_FRAME_SERVER, _FRAME_BOSS_KEY, _FRAME_CONFIRM})
        if (FrameWindow* frame = Frame(i))
            HideWindow(frame->mWindow);
    if (WebWindow* im = Core().mImWindow)
        im->HidePage();
    Windows().Show(MainHandle(), ShowCommand::_MINIMISE);
}

// The change-server window hangs right-aligned under title-bar item 1014.
void ToggleServerWindow()
{
    IWindowSystem& windows = Windows();
    MainWindow* main = State().mMainWindow;
    FrameWindow* frame = Frame(_FRAME_SERVER);
    const TitleBarItem* item = main != _null ? main->FindTitleBarItem(_CMD_DROP_DOWN) : _null;
    WindowRect mainRect;
    if (frame == _null || item == _null || !windows.GetRect(main->mWindow, mainRect))
        return;
    if (IsShown(frame->mWindow)) {
        HideWindow(frame->mWindow);
        return;
    }
    int width = 0, height = 0;
    windows.GetClientSize(frame->mWindow, width, height);
    // The item's rectangle is relative to the main window, so the window's corner is added. With
    // the main window at left 100, the item's right edge at 900 and a frame 200 wide, right is
    // 1000 and the frame starts at 800.
    int right = mainRect.mLeft + item->mHitRect.mRight;
    int bottom = mainRect.mTop + item->mHitRect.mBottom;
    // This is the case where the frame's top-left corner would land exactly at 0,0; it is centred
    // instead.
    if (right == width && bottom == 0)
        CentreOverMainWindow(frame->mWindow);
    else
        windows.Move(frame->mWindow, right - width, bottom, width, height);
    ShowOverMainWindow(frame->mWindow);
}

// The quit is posted only when QuitQuestion returns true; otherwise the launcher keeps running.
void Close()
{
    LauncherState& state = State();
    TraceLog(u"[MC] Exit to %ls", LogURL(state.mExitURL).Text());
    if (QuitQuestion(MainHandle(), state.mExitURL))
        Windows().PostQuit(0);
}

} // namespace

// While the host window is shown and the loader is loaded, the refresh concerns the game: the
// loader type is set up again, a game past its login is told to reload, and before the login the
// stage ends with the page's own address as the next location. Otherwise a visible page is
// reloaded.
void Refresh()
{
    LauncherCore& core = Core();
    IWindowSystem& windows = Windows();
    if (IsShown(core.mGameHost) && LoaderLoaded(Context())) {
        if (core.mRefreshing)
            return;
        // Raised before any of the three branches, so that a refresh asked for while the flag is
        // set returns above instead of starting a second one.
        core.mRefreshing = true;
        if (State().mMcType == McType::_LOADER) {
            TraceLog(u"[MC] Refresh, re-initializing");
            // The old loader must be gone before the loader stage runs again, and initialising
            // comes last, with the same host window as before.
            UnloadLoader(Context());
            RunLoaderStage();
            InitialiseLoader(Context(), core.mGameHost);
        } else if (core.mLoginDone) {
            TraceLog(u"[MC] Send msg to game, %d, %d, %d", int(_MSG_GAME_REFRESH), 1, 0);
            ForwardToLoader(Context(), WindowMessage{core.mGameHost, _MSG_GAME_REFRESH, 1, 0});
        } else {
            WebWindow* page = FindWebWindow(Context(), _MAIN_WEB_WINDOW_ID);
            // The address is read from the page itself, so the place the player has browsed to is
            // kept; without a main page it is empty.
            String url = page != _null ? windows.PageURL(page->mWindow) : String();
            TraceLog(u"[MC] Refresh %ls", LogURL(url).Text());
            SwitchLocation(url, true);
            windows.PostQuit(0);
        }
        return;
    }
    for (const LauncherWebWindowEntry& entry : State().mWebWindows)
        if (IsShown(entry.mWindow->mWindow)) {
            // Only a reload: stopping right after it would cancel the reload a page engine that
            // loads in the background has just begun.
            windows.Reload(entry.mWindow->mWindow);
            return;
        }
}

// The id picks the action and url is its single argument, such as the address to open or the one
// for the IM window. An id without a case of its own is taken as a menu page: the id becomes the
// page's key and url its first address.
void OnCoreCommand(int id, const char16_t*, const char16_t* url)
{
    IWindowSystem& windows = Windows();
    StringPtr argument(url);
    WindowHandle main = MainHandle();
    switch (id) {
    case _CMD_OPEN_URL: OpenURL(argument); break;
    case _CMD_GAME: ShowGame(); break;
    case _CMD_REFRESH: Refresh(); break;
    case _CMD_SHORTCUT: CreateShortcut(State(), argument, u""); break;
    case _CMD_CLEAN: AskCleanCache(Context()); break;
    case _CMD_CLOSE: Close(); break;
    case _CMD_MAXIMISE:
        // Maximise and restore both look at the placement first, so a repeated maximise does
        // nothing and restore leaves a minimised window alone.
        if (windows.Placement(main) != WindowPlacement::_MAXIMISED)
            windows.Show(main, ShowCommand::_MAXIMISE);
        break;
    case _CMD_RESTORE:
        if (windows.Placement(main) == WindowPlacement::_MAXIMISED)
            windows.Show(main, ShowCommand::_RESTORE);
        break;
    case _CMD_MINIMISE: Minimise(); break;
    // False leaves the tray icon as it is, while the hot key passes true, which removes the icon
    // on hiding and adds it on showing.
    case _CMD_TRAY: ToggleBossKey(false); break;
    case _CMD_IM: ToggleIMWindow(argument, State().mPrompts[_PROMPT_MESSAGES]); break;
    case _CMD_DROP_DOWN:
    // Both commands hang the window under the drop-down item, whichever of them was used.
    case _CMD_USER: ToggleServerWindow(); break;
    case _CMD_BOSS: ShowConfirmWindow(_FRAME_BOSS_KEY, u"", _CONFIRM_NONE, true); break;
    default: ShowMenuPage(id, argument); break;
    }
}

} // namespace Vexel
