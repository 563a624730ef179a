// The stage machine: which face the launcher shows (the launcher window with the login page, the
// main window with the game page, the main window with the game), the hooks through which windows
// and pages reach the core, and the questions it asks the user. User-interface thread only; works
// with the launcher context start-up gives InstallCoreHooks.
#pragma once

#include "common/string.h"
#include "common/types.h"

#include <cstdint>

namespace Vexel {

struct LauncherContext;

// Start-up: gives the main window, the game host window and the frame windows the core's hooks.
// The stage machine works with this context from now on; it must outlive the stages.
void InstallCoreHooks(LauncherContext& context);
// One main-loop iteration: the face mcType chooses, then the game stage; returns when the stage's
// loop has ended.
void RunStage();
// The main-loop reset after a stage.
void ResetStage();

// `addWebWindow`: a page window on frame `frameIndex` (style 2: the frame's embedded page). Sets
// mcType 1 and pageURL; the page is loaded when the stage starts. False for a missing frame or a
// window that cannot be made. Called by the scripts, before the stages run (and in the check).
bool AddLauncherPage(LauncherContext& context, int x, int y, int width, int height, StringPtr url, int style, bool flag,
                     _dword frameIndex);
// `cleanCache` and command 1003: the clean-cache question.
void AskCleanCache(LauncherContext& context);
// `sendMsg`: delivers the message at once to the main window when it is visible, else to the
// launcher window; 0 when neither exists.
std::intptr_t SendLauncherMessage(LauncherContext& context, _dword message, std::uintptr_t wparam, std::intptr_t lparam);

} // namespace Vexel
