// The pictures of a checked skin: the main window at its configured size and every frame window,
// drawn off screen and written as PNG files, so an operator sees a skin before shipping it.
#pragma once

#include "common/string.h"
#include "launcher/core/launcher_state.h"
#include "ui/window_system/window_system.h"

#include <string>

namespace Vexel {

// Writes "main.png" and "frameN-NAME.png" (N the frame index, NAME its role) into the directory,
// made when missing. Appends a line to `written` for each file written and to `errors` for each
// that could not be; false when any could not. The main window is made for the picture when it does
// not exist, and destroyed again.
bool RenderSkin(IWindowSystem& windows, LauncherState& state, StringPtr directory, std::string& written,
                std::string& errors);

} // namespace Vexel
