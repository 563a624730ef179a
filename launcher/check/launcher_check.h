// The operator's check of a launcher script: runs config.lua and launcher.lua (from a directory, or
// the program's built-in script) without a display and reports the configuration they leave behind.
#pragma once

#include "common/string.h"

#include <string>

namespace Vexel {

struct LauncherCheckReport {
    int mExitCode = 0;        // 0 fine, 1 a script failed or called abort, 2 no launcher script
    std::string mErrors;      // one line per script error, "file:line: message"
    std::string mWarnings;    // one line per problem the scripts' calls leave, "file:line: warning: text"
    std::string mJson;        // the resulting configuration; empty when nothing ran
    std::string mRendered;    // with mRenderDirectory: one line per picture written
};

// What the scripts see of the program and the machine, so that every branch of a script can be
// checked on one machine.
struct LauncherCheckOptions {
    String mExeName;          // `exeName`; empty: the running program's file name
    String mCmd;              // `cmd`: the command line's arguments
    int mScreenWidth = 1920;  // `screenWidth` and `screenHeight`; 0 x 0 is a screen of unknown size
    int mScreenHeight = 1080;
    double mTimeout = 10;     // seconds each script may run
    String mRenderDirectory;  // not empty: the skin's pictures are written there (check_render.h)
    bool mStrict = false;     // warnings fail the check (exit code 1)
};

// The check's usage lines, for the program's help.
extern const char* const _LAUNCHER_CHECK_USAGE;

// With an empty directory the program's own resources "config.lua" and "LAUNCHER.LUA" are run;
// else DIR/config.lua (when present) and DIR/launcher.lua, and the skin's images are DIR's (as
// `vexel fuse PROGRAM DIR` would carry them). Calls that leave a skin or a flow broken are warnings
// (script_check_notes.h; and checkMC without the copy-progress frame, after the scripts). Scripts run as at start-up (the same
// launcher window, print functions and bounds, plus the time bound); methods act as in a check
// (LauncherApiMode::_CHECK). Without the launcher script nothing runs and the exit code is 2. Uses
// a LauncherState, a launcher core and a script manager of its own: call it while none of them
// exists.
LauncherCheckReport RunLauncherCheck(StringPtr directory, const LauncherCheckOptions& options = {});

// The command "--check [DIR] [--exe NAME] [--screen WxH] [--cmd TEXT] [--timeout SECONDS] [--render OUT] [--strict]"
// given the words after
// "--check": prints the errors to standard error and the configuration to standard output and
// returns the exit code (2, with the fault named, for a bad option).
int RunLauncherCheckCommand(int count, const char* const* words);

} // namespace Vexel
