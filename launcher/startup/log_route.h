// "mc.cfg" in the working directory: only its first line counts, and in it the words "mclog"
// (write log files) and "noautoupgrade" (no self-update), both case-sensitive substrings.
#pragma once

#include "common/string.h"

namespace Vexel {

// True when the first line of "mc.cfg" in the current directory contains the word.
bool McConfigHas(StringPtr word);

// Start-up's logging route: with "mclog" and no debugger attached, both channels go to standard
// output when "[VEXEL-DEBUG]" is "YES", else to the log files tagged "mc<pid>". Otherwise they stay
// on the debugger output.
void RouteLogs();

// Shutdown: the log files are closed and both channels go back to the debugger output.
void CloseLogRoute();

} // namespace Vexel
