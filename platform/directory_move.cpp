/*
 * Moves a directory's entries one by one with rename and removes a directory that has been
 * emptied, so a caller can merge two directories without overwriting entries.
 */
#include "platform/directory_move.h"

#include "platform/file.h"
#include "platform/native_path.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Vexel {

bool MoveDirectoryEntries(StringPtr from, StringPtr to)
{
    std::string source = NativePath(from), target = NativePath(to);
    if (source.empty() || target.empty() || !CreateDirectories(to))
        return false;
    DIR* directory = ::opendir(source.c_str());
    if (directory == nullptr)
        return false;
    // One failed entry does not stop the loop; the rest are still tried and the result is false.
    bool all = true;
    while (dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string destination = target + "/" + name;
        // lstat also sees a dangling link in the target, which stat would miss and rename would
        // replace.
        struct stat status;
        // Nothing in the target is overwritten.
        if (::lstat(destination.c_str(), &status) == 0 || ::rename((source + "/" + name).c_str(), destination.c_str()) != 0)
            all = false;
    }
    ::closedir(directory);
    return all;
}

bool RemoveEmptyDirectory(StringPtr path)
{
    std::string native = NativePath(path);
    return !native.empty() && ::rmdir(native.c_str()) == 0;
}

} // namespace Vexel
