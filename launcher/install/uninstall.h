// The player's removal of one launcher (vexel-launcher --uninstall): its data folder (the game's
// files, its settings, the installed copy, the browser's data), its cache, and the desktop, menu
// and autostart entries it made. Nothing of other launchers and nothing outside the player's home
// and the data folder recorded for this one.
#pragma once

#include "common/array.h"
#include "common/string.h"

namespace Vexel {

class IWindowSystem;
class LauncherState;

// What exists of the launcher state names (appName, title): the data folders, the cache folder and
// the entries that start a program in a data folder or start this launcher at log-on.
Array<String> UninstallTargets(const LauncherState& state);
// Removes the targets; returns those that could not be removed.
Array<String> RemoveUninstallTargets(const Array<String>& targets);

// The command: learns appName and title from the program's scripts (as the check runs them), asks
// once (assumeYes: not at all) in a question box of windows, or on the terminal without one, and
// removes; says on standard output what it removed. 0 when all of it went or nothing was there,
// 1 otherwise.
int RunUninstallCommand(IWindowSystem* windows, bool assumeYes);

} // namespace Vexel
