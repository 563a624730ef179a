// One running launcher per appName and user: a later start hands its command line to the running
// one, which comes to the front, and ends.
#pragma once

namespace Vexel {

struct LauncherContext;

// Claims the launcher's name through the window system. False when another start of this launcher
// runs and took the command line: this one ends then. A claim that cannot be settled lets the
// launcher run. A hand-over start gives its ending predecessor time to let go of the name.
bool ClaimLauncherInstance(LauncherContext& context, bool handOverStart);

} // namespace Vexel
