// Downloaded programs: marking a file as a program the user may run.
#pragma once

#include "common/string.h"

namespace Vexel {

// Adds the execute permission for everyone who may read the file (as chmod a+X would for a
// readable file); false when the file's mode cannot be read or changed.
bool MarkExecutable(StringPtr path);
// True for a program installed for every user of the machine (by a package, say): it lies below
// /usr or /opt, belongs to another user, or the player may change neither it nor its folder.
bool IsSharedProgram(StringPtr path);
// The file's modification time in nanoseconds since the epoch; 0 when it cannot be read.
_qword FileModifiedTime(StringPtr path);
bool SetFileModifiedTime(StringPtr path, _qword nanoseconds);

} // namespace Vexel
