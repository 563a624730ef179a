// The launcher's script classes `_Launcher` and `_LauncherButton`, and the global `_launcher`.
#pragma once

namespace Vexel {

class IScriptManager;
class IWindowSystem;

// Registers both classes and creates `_launcher`; call before any launcher script runs, with
// LauncherState alive. The window system answers the screen size; without one it reads as 0.
void RegisterLauncherScriptApi(IScriptManager& manager, const IWindowSystem* windows);

} // namespace Vexel
