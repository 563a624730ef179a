/*
 * Claims the launcher's name with the window system and turns the outcome into whether this start
 * goes on. The same claim registers a callback through which a later start's command line arrives;
 * it replaces mCmd and brings the visible face forward. That callback holds the context by
 * reference, so the context must live as long as the claim can call back.
 */
#include "launcher/startup/single_instance.h"

#include "common/log.h"
#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_core.h"
#include "launcher/core/launcher_state.h"
#include "launcher/update/self_update.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"

namespace Vexel {

namespace {

// The window the player sees of this launcher: the main window, else the launcher window.
WindowHandle FrontWindow(LauncherContext& context)
{
    MainWindow* main = context.mState.mMainWindow;
    // A main window record can exist before its window does, so the handle is tested as well as
    // the pointer.
    if (main != _null && main->mWindow != 0)
        return main->mWindow;
    FrameWindow* launcher = context.mCore.mLauncherWindow;
    return launcher != _null ? launcher->mWindow : 0;
}

void TakeHandedOver(LauncherContext& context, const String& commandLine)
{
    TraceLog(u"[MC] A second start handed over its command line: %ls", commandLine.Text());
    // Stored before the window is looked up, so the command line is kept even when there is
    // nothing to show.
    context.mState.mCmd = commandLine;
    IWindowSystem& windows = context.mWindows;
    WindowHandle window = FrontWindow(context);
    if (window == 0)
        return;
    // Hidden by the boss key or minimised: the player asked for the launcher, so it shows again.
    if (!windows.IsVisible(window) || windows.Placement(window) == WindowPlacement::_MINIMISED)
        windows.Show(window, ShowCommand::_RESTORE);
    windows.SetForeground(window);
}

} // namespace

bool ClaimLauncherInstance(LauncherContext& context, bool handOverStart)
{
    const LauncherState& state = context.mState;
    // The script sets appName, so the claim has to come after the scripts have run; without one,
    // the program's file name serves.
    String name = state.mAppName.IsEmpty() ? state.mExeName : state.mAppName;
    InstanceClaim claim = context.mWindows.ClaimInstance(name, state.mCmd, [&context](const String& commandLine) {
        TakeHandedOver(context, commandLine);
    }, handOverStart ? _dword(_HANDOVER_TIME_LIMIT) : 0);
    switch (claim) {
    case InstanceClaim::_FIRST: return true;
    case InstanceClaim::_HANDED_OVER:
        TraceLog(u"[MC] %ls runs already: the command line went to it", name.Text());
        return false;
    case InstanceClaim::_FAILED: break;
    }
    TraceLog(u"[MC] Cannot tell whether %ls runs already: starting anyway", name.Text());
    return true;
}

} // namespace Vexel
