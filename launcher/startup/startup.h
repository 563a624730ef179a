// The launcher program from entry to exit: start-up (scripts, working directory, logging route,
// the one-shot duties), the main loop of stages, and shutdown.
#pragma once

#include "common/byte_buffer.h"
#include "common/string.h"
#include "launcher/script_api/script_api_launcher.h"
#include "script/script_limits.h"

#include <functional>

namespace Vexel {

class IWindowSystem;
struct LauncherContext;
class LauncherCore;
class LuaScriptManager;
class LauncherState;

// Looks up one of the program's script resources by name (without regard to case).
using ResourceLookup = bool (*)(StringPtr name, ByteBuffer& buffer);

// The program's own resources: the image appended to the program file.
bool LoadProgramResource(StringPtr name, ByteBuffer& buffer);

// Asks the running launcher to quit as the user would; user-interface thread only.
using LauncherStop = std::function<void()>;

struct StartupOptions {
    String mCommandLine;  // handed to the script as `cmd`
    ResourceLookup mLoadResource = LoadProgramResource;
    // Set, when given, to the running launcher's stop while RunLauncher runs; empty before and after.
    LauncherStop* mStop = _null;
};

// Exit codes of RunLauncher.
inline constexpr int _EXIT_CODE_OK = 0;
inline constexpr int _EXIT_CODE_ABORTED = 1;  // by the script or the self-check

// The bounds of the launcher's scripts: memory and nesting, so that a faulty script ends in a script
// error instead of a crash. The launcher sets no time bound; the check adds one.
ScriptLimits LauncherScriptLimits();

// Start-up's preparation for the launcher scripts, shared with the check so that both run scripts
// alike: the launcher classes (acting as mode says), the global functions print and _info, and the
// bounds.
void PrepareLauncherScripts(LuaScriptManager& scripts, LauncherContext& context, LauncherApiMode mode,
                            const ScriptLimits& limits);
// The launcher window (frame 0) at its start-up place, created before the scripts run; it becomes
// frame 0 of LauncherState and the core's launcher window.
void CreateLauncherWindow(IWindowSystem& windows, LauncherState& state, LauncherCore& core);

// Runs the launcher on the window system until the user quits. Creates and frees the launcher's
// records (its context, the script manager, the main window and frame records), so none of them
// may exist when it is called. The current directory is left where start-up put it.
int RunLauncher(IWindowSystem& windows, const StartupOptions& options);

} // namespace Vexel
