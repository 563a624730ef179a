// The launcher's script classes `_Launcher` and `_LauncherButton`, and the global `_launcher`.
#pragma once

#include <vector>

namespace Vexel {

struct ScriptApiMember;

class IScriptManager;
struct LauncherContext;
class LauncherState;

// How far the methods act. A check stores everything the script asks for but writes no file,
// creates no shortcut and opens, asks or sends nothing outside the process.
enum class LauncherApiMode { _RUN, _CHECK };

// Registers both classes and creates `_launcher`; call before any launcher script runs. The
// `_Launcher` objects act on this context (its window system answers the screen size), which must
// outlive the script manager.
void RegisterLauncherScriptApi(IScriptManager& manager, LauncherContext& context,
                               LauncherApiMode mode = LauncherApiMode::_RUN);
// Both classes' members in registration order, as the registration binds them.
std::vector<ScriptApiMember> ListLauncherScriptApi();
// Deletes the frame windows in the state (with their windows and the script buttons they hold)
// and clears their slots. Call before the script manager goes.
void ReleaseLauncherFrames(LauncherState& state);
// The same for one frame window.
void ReleaseLauncherFrame(LauncherState& state, int index);

} // namespace Vexel
