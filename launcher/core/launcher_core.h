// The launcher core's process-wide variables: where the stage machine stands and the windows it
// drives. User-interface thread only; created by start-up after LauncherState, gone before it.
#pragma once

#include "common/singleton.h"
#include "common/string.h"
#include "common/types.h"
#include "launcher/server/server_info.h"
#include "ui/window_system/window_hooks.h"
#include "ui/window_system/window_system.h"

namespace Vexel {

class FrameWindow;
class WebWindow;

// exitState.
enum class ExitState {
    _RUNNING = 0,
    _QUIT = 1,      // the user quits
    _HANDOVER = 2,  // hand-over to another copy, or a plug-in window closed
    _ASKING = 3,    // a quit question is open
};

// gameStage (traced as its number).
enum class GamePageStage {
    _NONE = 0,    // no game page seen
    _FOUND = 1,   // a quiet URL was reached
    _PARAMS = 2,  // the game's parameters were taken from the page
};

class LauncherCore : public Singleton<LauncherCore> {
public:
    explicit LauncherCore(IWindowSystem& windows) : mWindows(windows) {}

    IWindowSystem& mWindows;
    String mStartDirectory;  // the current directory at entry
    ExitState mExitState = ExitState::_RUNNING;
    GamePageStage mGameStage = GamePageStage::_NONE;
    bool mLeftLauncher = false;         // a login page reached a quiet URL and left the launcher window
    bool mLauncherStageActive = false;  // the launcher-window stage has shown the launcher window
    bool mLoginDone = false;            // the page said "logindone"
    bool mRefreshing = false;           // while a refresh is handled
    _dword mParamWaitStart = 0;         // tick at which the parameter wait began; 0 = not waiting
    String mCurrentURL;                 // the last URL the navigation hook saw
    WebWindow* mGamePage = _null;       // the page that became the game page
    WebWindow* mPopupPage = _null;      // the launcher window's pop-up page, when it has one
    WebWindow* mImWindow = _null;
    WebWindow* mVideoWindow = _null;
    WindowHandle mFocusBeforeHiding = 0;   // where the focus was when the boss key hid everything
    bool mBossKeyTaken = false;            // another program holds the boss key: the player is told
    FrameWindow* mLauncherWindow = _null;  // frame 0
    WindowHandle mGameHost = 0;            // the window the game loader draws into
    WindowHooks mGameHostHooks;            // its onCreate and onDestroy start and stop the loader
    bool mResizing = false;
    ServerInfo mServerInfo;                // the operator server's answer
};

} // namespace Vexel
