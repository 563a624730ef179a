// What the launcher's pages are told before the first one loads: the operator's origins, the look
// of the page shown when a page cannot be loaded, and the player's drawing fallback.
#pragma once

#include "common/array.h"
#include "common/string.h"
#include "ui/window_system/window_system.h"

namespace Vexel {

class LauncherState;
class MainWindow;

// The program resource an operator ships to replace the built-in error page (see README).
inline constexpr const char16_t* _ERROR_PAGE_RESOURCE = u"pageerror.html";

// Every address the launcher script configured, and the origins it listed in `pageOrigins`.
Array<String> OperatorAddresses(const LauncherState& state);
// After the launcher script ran: the origins, and the error page in the skin's colours (the main
// window's border as its background, its title colour as the text) or the operator's own page.
void ApplyPageSettings(IWindowSystem& windows, const LauncherState& state, const MainWindow& main);
// In the working directory: the word "nocompositing" in the first line of "mc.cfg" turns the
// browser's accelerated drawing off.
void ApplyPageCompositing(IWindowSystem& windows);

} // namespace Vexel
