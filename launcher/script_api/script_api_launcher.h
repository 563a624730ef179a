// The launcher's script classes `_Launcher` and `_LauncherButton`, and the global `_launcher`.
#pragma once

namespace Vexel {

class IScriptManager;
class IWindowSystem;

// How far the methods act. A check stores everything the script asks for but writes no file,
// creates no shortcut and opens, asks or sends nothing outside the process.
enum class LauncherApiMode { _RUN, _CHECK };

// Registers both classes and creates `_launcher`; call before any launcher script runs, with
// LauncherState alive. The window system answers the screen size; without one it reads as 0.
void RegisterLauncherScriptApi(IScriptManager& manager, const IWindowSystem* windows,
                               LauncherApiMode mode = LauncherApiMode::_RUN);
// Deletes the frame windows in LauncherState (with their windows and the script buttons they hold)
// and clears their slots. Call before the script manager goes.
void ReleaseLauncherFrames();
// The same for one frame window.
void ReleaseLauncherFrame(int index);

} // namespace Vexel
