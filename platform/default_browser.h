// The user's default web browser, as the desktop's settings name it.
#pragma once

#include "common/string.h"

namespace Vexel {

// The Exec value of the desktop entry that "xdg-settings get default-web-browser" names, looked
// up in the applications folders of $XDG_DATA_HOME and $XDG_DATA_DIRS; "" when there is none.
String GetDefaultBrowserCommand();

} // namespace Vexel
