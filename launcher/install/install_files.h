// The game's install directory (InstallDir), remembered in "install.inf" under the user's profile,
// the launcher's copy of itself in that directory and the desktop shortcut to it.
//
// "install.inf" holds the directory's path as UTF-16LE code units, no byte-order mark and no
// terminator; it is read back as text.
#pragma once

#include "common/string.h"

namespace Vexel {

class LauncherState;

// The functions below take the launcher's state for its appName, useCurrentPath, shortcutWanted,
// exeName and title.

// "$XDG_DATA_HOME/vexel/<appName>": where the game's files go unless install.inf names another
// place.
String DefaultInstallDir(const LauncherState& state);
// Earlier versions used a visible "~/vexel/<appName>". Once, when it has an install.inf and the
// current place has none, its files move to DefaultInstallDir and install.inf is rewritten (a
// recorded directory elsewhere is kept). True when it moved.
bool AdoptOldInstallDir(const LauncherState& state);
// "$XDG_DATA_HOME/vexel/<appName>/install.inf".
String InstallInfPath(const LauncherState& state);
// The current directory with useCurrentPath; otherwise the existing directory that install.inf
// names, else the default directory.
String ComputeInstallDir(const LauncherState& state);
// Writes the path into install.inf (replacing it whole); false when it cannot be written.
bool WriteInstallInf(const LauncherState& state, StringPtr directory);

// A desktop entry "<desktop>/<name>.desktop" for target, started in InstallDir, with the program's
// icon (appicon.png written beside target), marked trusted, and the same entry in the application
// menu ($XDG_DATA_HOME/applications); only when the script asked for shortcuts (shortcutWanted).
// name is reduced to its file name without extension and defaults to appName; target defaults to
// the running program. False when the desktop entry was not written.
bool CreateShortcut(const LauncherState& state, StringPtr name, StringPtr target);

// The launcher's copy in InstallDir has one name per appName (the appName itself), whatever the
// file the player started is called: a newer download replaces the copy instead of adding one.
String InstalledProgramName(const LauncherState& state);

// Copies the running program into the current directory (InstallDir by then) unless it runs from
// there or an identical copy is there already, then makes the shortcut to the copy. A copy of an
// earlier version under another name, which the menu entry started, goes.
void CopyLauncherIntoInstallDir(const LauncherState& state);

// A program installed for every user (by a package: the player cannot write it) is a bootstrap: it
// puts its copy into InstallDir (the current directory by then) when that has none or an older one,
// and the copy takes over the start, so updates go to the copy and the package's file stays as
// installed. Returns only when the program runs on itself: it is no such program, or the copy
// cannot be made or started.
void StartInstalledCopy(const LauncherState& state);

} // namespace Vexel
