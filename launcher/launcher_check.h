// The operator's check of a launcher script: runs config.lua and launcher.lua from a directory
// without a display and reports the configuration they leave behind.
#pragma once

#include "common/string.h"

#include <string>

namespace Vexel {

struct LauncherCheckReport {
    int mExitCode = 0;        // 0 fine, 1 a script failed or called abort, 2 nothing to check
    std::string mErrors;      // one line per script error, "file:line: message"
    std::string mJson;        // the resulting configuration; empty when nothing ran
};

// Uses a LauncherState and a script manager of its own: call it while neither exists.
LauncherCheckReport RunLauncherCheck(StringPtr directory);

} // namespace Vexel
