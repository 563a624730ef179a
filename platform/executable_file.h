// Downloaded programs: marking a file as a program the user may run.
#pragma once

#include "common/string.h"

namespace Vexel {

// Adds the execute permission for everyone who may read the file (as chmod a+X would for a
// readable file); false when the file's mode cannot be read or changed.
bool MarkExecutable(StringPtr path);

} // namespace Vexel
