// The launcher program from entry to exit: start-up (scripts, working directory, logging route,
// the one-shot duties), the main loop of stages, and shutdown.
#pragma once

#include "common/byte_buffer.h"
#include "common/string.h"

namespace Vexel {

class IWindowSystem;

// Looks up one of the program's script resources by name (without regard to case).
using ResourceLookup = bool (*)(StringPtr name, ByteBuffer& buffer);

// The program's own resources: the image appended to the program file.
bool LoadProgramResource(StringPtr name, ByteBuffer& buffer);

struct StartupOptions {
    String mCommandLine;  // handed to the script as `cmd`
    ResourceLookup mLoadResource = LoadProgramResource;
};

// Exit codes of RunLauncher.
inline constexpr int _EXIT_CODE_OK = 0;
inline constexpr int _EXIT_CODE_ABORTED = 1;  // by the script or the self-check

// Runs the launcher on the window system until the user quits. Creates and frees the process-wide
// records (LauncherState, LauncherCore, the script manager, the main window and frame records), so
// none of them may exist when it is called. The current directory is left where start-up put it.
int RunLauncher(IWindowSystem& windows, const StartupOptions& options);

} // namespace Vexel
