// Directory walks with callbacks. Entries "." and ".." are skipped; the order is the order in
// which the system lists a directory.
#pragma once

#include "common/string.h"

namespace Vexel {

// Called with the entry's name, the caller's root text and user pointer.
using DirectoryEntryCallback = void (*)(StringPtr name, StringPtr root, void* user);

// Every file in directory; with recursive, the files of every subdirectory too (files before
// subdirectories at each level), named relative to directory with "\" between the parts. Linked
// directories are not entered, so a link cannot make the walk loop. Returns the number of files.
_dword ForEachFile(void* user, StringPtr root, StringPtr directory, bool recursive, DirectoryEntryCallback callback);
// Every subdirectory directly in directory; returns their number.
_dword ForEachSubdirectory(StringPtr directory, DirectoryEntryCallback callback, StringPtr root, void* user);

} // namespace Vexel
