// vexel-launcher --dev DIR: the launcher run from a folder being edited. A watcher process checks
// the folder, starts the launcher on it (script and skin read from DIR, not the program's
// resources) and, whenever a file in it changes, stops that launcher and starts a fresh one, so an
// operator sees each saved edit.
#pragma once

namespace VexelLauncherProgram {

// The internal option the watcher starts each launcher with: "--dev-run DIR ARGS...".
inline constexpr const char* _DEV_RUN_OPTION = "--dev-run";

// The watcher, given DIR and the launcher's own arguments; returns the exit status of the last
// launcher, 2 for a folder that cannot be watched.
int RunDevelopment(const char* program, const char* directory, int count, char** arguments);

} // namespace VexelLauncherProgram
