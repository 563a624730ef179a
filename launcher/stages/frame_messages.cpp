// What the frame windows send the core: close requests, their buttons, the confirm window's OK and
// the plug-in offer.
#include "common/log.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/script_api/vexel_launcher_button.h"
#include "launcher/stages/stage_actions.h"
#include "ui/skin/frame_window.h"

namespace Vexel {

namespace {

// Frames 4-6 belong to start-up and the plug-in offer: closing one ends the program.
bool EndsProgram(const FrameWindow& frame)
{
    return frame.mIndex == _FRAME_PLUGIN || frame.mIndex == _FRAME_PLUGIN_DONE || frame.mIndex == _FRAME_PROGRESS;
}

// Differs from a plain quit by the exit state, which is set before the quit is posted.
void QuitForFrame()
{
    Core().mExitState = ExitState::_HANDOVER;
    Windows().PostQuit(0);
}

void StartHallInstaller()
{
    LauncherState& state = State();
    state.mHallURL.Clear();
    StartHall(state.mHallArgs);
}

// The setup runs even when there is no done frame, because it stands first in the condition. If it
// fails, or there is no frame to show the result in, the program quits instead of staying up with
// the offer hidden.
void SetUpPlugin()
{
    if (FrameWindow* offer = Frame(_FRAME_PLUGIN))
        HideWindow(offer->mWindow);
    FrameWindow* done = Frame(_FRAME_PLUGIN_DONE);
    if (RunPluginSetup(Context()) && done != _null)
        ShowWindow(done->mWindow);
    else
        Windows().PostQuit(0);
}

// The main window belongs behind the launcher window while the login page is up.
void KeepMainWindowHidden(const WindowMessage& message, const FrameWindow& frame)
{
    LauncherCore& core = Core();
    WindowHandle main = MainHandle();
    FrameWindow* launcher = core.mLauncherWindow;
    // Acts only when the launcher stage is active and both windows are shown at once; in any other
    // state the main window is left alone.
    if (!core.mLauncherStageActive || !IsShown(main) || launcher == _null || !IsShown(launcher->mWindow))
        return;
    TraceLog(u"[MC] !!!!!!Mainwindow 0x%x shown when frame 0x%x shown, hide main msg 0x%x(0x%x,0x%x)", main,
             frame.mWindow, message.mMessage, unsigned(message.mWParam), unsigned(message.mLParam));
    HideWindow(main);
}

} // namespace

bool OnFrameMessage(const WindowMessage& message, FrameWindow& frame)
{
    // Polled before each frame message is looked at, so a finished download is picked up by
    // whatever message comes next, even a close.
    if (PollHallDownload())
        StartHallInstaller();
    switch (message.mMessage) {
    case _MSG_CLOSE:
        // Start-up and plug-in frames quit without a question, the launcher frame asks first, and
        // other frames are only hidden. The message counts as handled in all three cases, also
        // when the player answers no.
        if (EndsProgram(frame))
            QuitForFrame();
        else if (frame.mIndex == _FRAME_LAUNCHER) {
            if (QuitQuestion(frame.mWindow, u""))
                Windows().PostQuit(0);
        } else
            HideWindow(frame.mWindow);
        return true;
    // Goes on to the main-window check and returns false, while the close and plug-in messages
    // return true and skip that check.
    case _MSG_CONFIRM: ConfirmOK(message.mWParam); break;
    case _MSG_SETUPPLUGIN: SetUpPlugin(); return true;
    default: break;
    }
    KeepMainWindowHidden(message, frame);
    return false;
}

void OnFrameButton(int action, ScriptObject* button, FrameWindow& frame)
{
    IWindowSystem& windows = Windows();
    switch (action) {
    case _BUTTON_CLOSE:
        if (EndsProgram(frame))
            QuitForFrame();
        else if (frame.mIndex == _FRAME_LAUNCHER) {
            if (QuitQuestion(frame.mWindow, u""))
                windows.Send(frame.mWindow, _MSG_CLOSE, 0, 0);
        } else
            HideWindow(frame.mWindow);
        break;
    case _BUTTON_MINIMISE: windows.Show(frame.mWindow, ShowCommand::_MINIMISE); break;
    default:
        // A null button, or an object of another type, makes the cast give null, and the press is
        // ignored.
        if (auto* userButton = dynamic_cast<VexelLauncherButton*>(button))
            userButton->Click();
        break;
    }
}

} // namespace Vexel
