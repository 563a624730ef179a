// Moving a directory's contents into another one, and removing a directory only when it is empty.
#pragma once

#include "common/string.h"

namespace Vexel {

// Moves every entry of from into to (created when missing), on the same volume by renaming. An
// entry whose name exists in to already stays in from. True when every entry moved.
bool MoveDirectoryEntries(StringPtr from, StringPtr to);
// Removes the directory when it holds nothing; false otherwise.
bool RemoveEmptyDirectory(StringPtr path);

} // namespace Vexel
