// The game's install directory (InstallDir), remembered in "install.inf" under the user's profile,
// the launcher's copy of itself in that directory and the desktop shortcut to it.
//
// "install.inf" holds the directory's path as UTF-16LE code units, no byte-order mark and no
// terminator; it is read back as text.
#pragma once

#include "common/string.h"

namespace Vexel {

// "<profile>/vexel/<appName>": where the game's files go unless install.inf names another place.
String DefaultInstallDir();
// "<profile>/vexel/<appName>/install.inf".
String InstallInfPath();
// The current directory with useCurrentPath; otherwise the existing directory that install.inf
// names, else the default directory.
String ComputeInstallDir();
// Writes the path into install.inf (replacing it whole); false when it cannot be written.
bool WriteInstallInf(StringPtr directory);

// A desktop entry "<desktop>/<name>.desktop" for target, started in InstallDir; only when the
// script asked for shortcuts (shortcutWanted). name is reduced to its file name without extension
// and defaults to appName; target defaults to the running program. False when none was written.
bool CreateShortcut(StringPtr name, StringPtr target);

// Copies the running program into the current directory (InstallDir by then) unless it runs from
// there or an identical copy is there already, then makes the shortcut to the copy.
void CopyLauncherIntoInstallDir();

} // namespace Vexel
