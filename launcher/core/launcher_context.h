// LauncherContext: the records one launcher run works with: its state, its core, the window system
// and the game loader host. Start-up makes them and hands the context to the stage machine, the
// script API and the duties; the check makes one of its own. Nothing else finds them.
#pragma once

namespace Vexel {

class IWindowSystem;
class LauncherCore;
class LauncherState;
class LoaderHost;

struct LauncherContext {
    LauncherState& mState;
    LauncherCore& mCore;
    IWindowSystem& mWindows;
    LoaderHost& mLoader;
};

} // namespace Vexel
