// Start-up's choice of the working directory: the hidden "data" directory beside the program, or
// InstallDir (adopting a "data" directory found in the start directory when nothing is recorded).
#pragma once

#include "common/string.h"

namespace Vexel {

class LauncherState;

// Linux has no hidden attribute: a name that does not start with "." is hidden by listing it in
// the ".hidden" file of its directory, which the common file managers read. True when the name
// is hidden (or starts with "." already).
bool HideDirectoryEntry(StringPtr directory, StringPtr name);

// Enters the working directory for the game's files. A directory that cannot be created or
// entered leaves the current directory as it is.
void EnterWorkingDirectory(const LauncherState& state);

} // namespace Vexel
