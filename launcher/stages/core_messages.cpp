// The main window's messages: sizes, clicks, the boss key, page commands and the launcher's own
// messages sent by pages and the script.
#include "common/log.h"
#include "common/log_url.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/core/web_window_list.h"
#include "launcher/stages/stage_actions.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"
#include "ui/skin/web_window.h"

namespace Vexel {

namespace {

constexpr _dword _MSG_POSITION_CHANGED = 71;
constexpr _dword _MSG_RBUTTON_DOWN = 516;
constexpr _dword _MSG_RBUTTON_UP = 517;
constexpr int _VIDEO_ARGUMENTS = 6;

// The game's answer is the message's result.
bool ToGame(const WindowMessage& message, std::intptr_t& result)
{
    // This overwrites the 1 that OnMainMessage sets beforehand. An answer of 0 from the game
    // therefore also means the message counts as not handled.
    result = ForwardToLoader(Context(), message);
    return result != 0;
}

void HideDialogs()
{
    for (int i : {_FRAME_SERVER, _FRAME_BOSS_KEY, _FRAME_CONFIRM})
        if (FrameWindow* frame = Frame(i))
            HideWindow(frame->mWindow);
}

void LogOffTo(StringPtr url)
{
    TraceLog(u"[MC] Logoff to %ls", LogURL(url).Text());
    SwitchLocation(url, false);
    Windows().PostQuit(0);
}

bool OpenVideo(InvokeArguments* arguments)
{
    int count = arguments != _null ? int(arguments->Length()) : 0;
    // Extra arguments are ignored. With too few, say 5, the array is left untouched, so the page
    // finds its own arguments there and not an answer.
    if (count < _VIDEO_ARGUMENTS) {
        TraceLog(u"[MC] Open video param count error %d", count);
        return false;
    }
    const InvokeArguments& in = *arguments;
    bool opened = OpenVideoWindow(int(in[0].GetInteger()), int(in[1].GetInteger()), int(in[2].GetInteger()),
                                  int(in[3].GetInteger()), in[4].GetText(), in[5].GetText());
    // The page reads the answer from the same array.
    Variable result(u"", Variable::_TYPE_BOOL);
    result.SetBool(opened);
    // Cleared only after the window has been opened, because in refers to this same array and its
    // values are read for that call.
    arguments->Clear();
    arguments->Append(result);
    return opened;
}

// Handled commands answer 1 (openvideo: whether the window opened), others the game's answer.
bool Invoke(const WindowMessage& message, std::intptr_t& result)
{
    LauncherState& state = State();
    LauncherCore& core = Core();
    // Both parameters carry raw pointers, so the sender must keep the command text and the array
    // alive until this returns.
    StringPtr command(reinterpret_cast<const char16_t*>(message.mWParam));
    auto* arguments = reinterpret_cast<InvokeArguments*>(message.mLParam);
    TraceLog(u"[MC] _WM_INVOKE called, %ls", command.Text());
    // An unset kick function must not turn every empty command into a log-off.
    if (!state.mKickFunc.IsEmpty() && command == state.mKickFunc) {
        // The exit address wins over the server's log-off address. With both empty nobody is
        // logged off, but the command still answers 1 and does not reach the game.
        StringPtr url = !state.mExitURL.IsEmpty() ? StringPtr(state.mExitURL) : StringPtr(core.mServerInfo.mLogoffURL);
        if (!url.IsEmpty())
            LogOffTo(url);
        result = 1;
        return true;
    }
    if (command == u"refresh") {
        // A refresh without an address changes nothing, yet it is answered as handled.
        StringPtr url = arguments != _null && arguments->Length() > 0 ? (*arguments)[0].GetText() : StringPtr();
        if (!url.IsEmpty()) {
            SwitchLocation(url, false);
            Windows().PostQuit(0);
        }
        result = 1;
        return true;
    }
    if (command == u"logindone") {
        // From here on Refresh sends a running game the reload message instead of ending the
        // stage, unless the loader type is in use.
        core.mLoginDone = true;
        result = 1;
        return true;
    }
    if (command == u"openvideo") {
        // A failed opening is reported through the result alone. The command still counts as
        // handled, so it is not passed on to the game.
        result = OpenVideo(arguments) ? 1 : 0;
        return true;
    }
    return ToGame(message, result);
}

void ShowGameServerName(const WindowMessage& message)
{
    StringPtr name(reinterpret_cast<const char16_t*>(message.mWParam));
    TraceLog(u"[MC] Got gs name: %ls", name.Text());
    if (MainWindow* main = State().mMainWindow) {
        // The game server's name goes to the IM item of the title bar, and the repaint is asked
        // for after the item has changed.
        main->UpdateTitleBarItem(_CMD_IM, u"", name, _SHOW_ALWAYS);
        Windows().Invalidate(main->mWindow);
    }
}

} // namespace

void ResizePages()
{
    LauncherCore& core = Core();
    IWindowSystem& windows = Windows();
    WindowHandle main = MainHandle();
    int width = 0, height = 0;
    // Leaves before the flag is raised, so a failed size query cannot keep later resizes blocked.
    if (!windows.GetClientSize(main, width, height))
        return;
    // Moving the pages and the host can bring size messages back to OnMainMessage. While this flag
    // is up they go to the game and do not start another round of resizing, so it must be lowered
    // again after the last move.
    core.mResizing = true;
    // Only the pages inside the main window: the login page keeps its place in the launcher window.
    for (const LauncherWebWindowEntry& entry : State().mWebWindows)
        if (windows.Parent(entry.mWindow->mWindow) == main)
            windows.Move(entry.mWindow->mWindow, 0, 0, width, height);
    windows.Move(core.mGameHost, 0, 0, width, height);
    core.mResizing = false;
}

bool OnMainMessage(const WindowMessage& message, std::intptr_t& result)
{
    LauncherCore& core = Core();
    IWindowSystem& windows = Windows();
    // What the launcher handles itself answers 1 unless said otherwise below.
    result = 1;
    switch (message.mMessage) {
    case _MSG_SIZE:
        if (core.mResizing)
            return ToGame(message, result);
        ResizePages();
        return true;
    case _MSG_CLOSE:
        // Always handled: the one main window must outlive a close; quitting ends the stage.
        if (QuitQuestion(MainHandle(), State().mExitURL)) {
            // The game hears of the close only after the question has been answered with yes, and
            // before the quit is posted.
            ForwardToLoader(Context(), message);
            windows.PostQuit(0);
        }
        return true;
    case _MSG_NC_LBUTTON_DOWN:
    case _MSG_LBUTTON_DOWN:
        // Any left press on the main window puts the dialogs away, but only one in the client area
        // moves the focus to the game; a press on the title bar or border leaves it.
        HideDialogs();
        if (message.mMessage == _MSG_LBUTTON_DOWN)
            windows.Focus(core.mGameHost);
        return ToGame(message, result);
    case _MSG_LBUTTON_UP:
    case _MSG_RBUTTON_UP:
        // Releasing either button brings the focus back to the main window before the game sees
        // the message.
        windows.Focus(MainHandle());
        return ToGame(message, result);
    case _MSG_RBUTTON_DOWN:
        windows.Focus(core.mGameHost);
        return ToGame(message, result);
    case _MSG_ACTIVATE:
        // The video window is topmost while the main window is active; a wParam of 0 means it has
        // just been deactivated.
        SetVideoTopmost(message.mWParam != 0);
        return ToGame(message, result);
    case _MSG_MOVE:
    case _MSG_POSITION_CHANGED:
        // Called for both messages, and the game still receives each of them.
        FollowMainWindow();
        return ToGame(message, result);
    case _MSG_HOT_KEY: ToggleBossKey(true); return true;
    case _MSG_INVOKE: return Invoke(message, result);
    case _MSG_TRAY:
        // Only a left press on icon 0 toggles; other mouse messages from the tray are swallowed.
        // The tray icon itself stays as it is.
        if (message.mWParam == 0 && message.mLParam == _MSG_LBUTTON_DOWN)
            ToggleBossKey(false);
        return true;
    case _MSG_CLOSE_NOTICE:
        TraceLog(u"[MC] Notify to be closed");
        // Unlike a close, this asks no question. The exit state is set before the quit is posted,
        // so it is in place when the message loop ends.
        core.mExitState = ExitState::_QUIT;
        windows.PostQuit(0);
        return true;
    case _MSG_CS: ChangeServer(message.mWParam, message.mLParam); return true;
    case _MSG_LOGOFF:
        // Without a log-off address the message is still handled, but nothing happens.
        if (!core.mServerInfo.mLogoffURL.IsEmpty())
            LogOffTo(core.mServerInfo.mLogoffURL);
        return true;
    case _MSG_SETBOSS: StoreBossKeySettings(message.mWParam, message.mLParam); return true;
    case _MSG_CONFIRM: ConfirmOK(message.mWParam); return true;
    case _MSG_CLOSEFRM:
        if (FrameWindow* frame = Frame(message.mWParam))
            HideWindow(frame->mWindow);
        return true;
    case _MSG_NEW_IM_MESSAGE:
        TraceLog(u"[MC] Got new message");
        // The IM item blinks until _MSG_BLINK_OFF sets the blinking item to 0.
        if (MainWindow* main = State().mMainWindow)
            main->SetBlinkItem(_CMD_IM);
        return true;
    case _MSG_GAME_SERVER_NAME: ShowGameServerName(message); return true;
    case _MSG_BLINK_OFF:
        TraceLog(u"[MC] Clear blur state");
        if (MainWindow* main = State().mMainWindow)
            main->SetBlinkItem(0);
        return true;
    // Always handled, so an answer of 0 is final here and is not taken as a reason to ask the
    // game.
    case _MSG_PLATFORM_EVENT: result = HandlePlatformEvent(message) ? 1 : 0; return true;
    default: return ToGame(message, result);
    }
}

} // namespace Vexel
