/*
 * Lists directories and hands the names to a callback, either for files, at all depths if wanted,
 * or for the direct subdirectories. Each directory is read completely into vectors and closed
 * before its first callback runs, so a deep walk does not hold one open handle per level. A
 * directory that cannot be opened counts as empty.
 */
#include "platform/directory_walk.h"

#include "platform/native_path.h"

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Vexel {

namespace {

// mDirectories and mLinked run in parallel: index i means the same directory in both.
struct DirectoryEntries {
    std::vector<std::string> mFiles;
    std::vector<std::string> mDirectories;
    std::vector<bool> mLinked;  // per directory: reached through a symbolic link
};

DirectoryEntries ListDirectory(const std::string& directory)
{
    DirectoryEntries entries;
    DIR* handle = ::opendir(directory.empty() ? "." : directory.c_str());
    if (handle == nullptr)
        return entries;
    std::string prefix = directory.empty() ? std::string() : directory + "/";
    while (dirent* entry = ::readdir(handle)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string full = prefix + name;
        struct stat status;
        // stat follows links, so a link to a file is listed as a file and a link to a directory as
        // a directory.
        if (::stat(full.c_str(), &status) != 0)
            continue;  // a dangling link names nothing
        if (S_ISDIR(status.st_mode)) {
            struct stat link;
            entries.mDirectories.push_back(name);
            entries.mLinked.push_back(::lstat(full.c_str(), &link) == 0 && S_ISLNK(link.st_mode));
        } else {
            entries.mFiles.push_back(name);
        }
    }
    ::closedir(handle);
    return entries;
}

std::string StrippedDirectory(StringPtr directory)
{
    std::string native = NativePath(directory);
    // The size check keeps the root: "/" stays "/", while "/a//" becomes "/a".
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    return native;
}

// directory is the path opened at this level, relative the same place as the callback sees it. In
// a walk of "data", the file "x" in "maps" is found through "data/maps" and shown as "maps\x".
_dword WalkFiles(const std::string& directory, const String& relative, bool recursive, StringPtr root, void* user,
                 DirectoryEntryCallback callback)
{
    DirectoryEntries entries = ListDirectory(directory);
    _dword count = 0;
    for (const std::string& name : entries.mFiles) {
        String shown = relative.IsEmpty() ? WideText(name.c_str()) : relative + u"\\" + WideText(name.c_str());
        callback(shown, root, user);
        count++;
    }
    if (!recursive)
        return count;
    for (std::size_t i = 0; i < entries.mDirectories.size(); i++) {
        if (entries.mLinked[i])
            continue;
        const std::string& name = entries.mDirectories[i];
        String below = relative.IsEmpty() ? WideText(name.c_str()) : relative + u"\\" + WideText(name.c_str());
        count += WalkFiles(directory + "/" + name, below, true, root, user, callback);
    }
    return count;
}

} // namespace

_dword ForEachFile(void* user, StringPtr root, StringPtr directory, bool recursive, DirectoryEntryCallback callback)
{
    if (callback == nullptr)
        return 0;
    return WalkFiles(StrippedDirectory(directory), String(), recursive, root, user, callback);
}

_dword ForEachSubdirectory(StringPtr directory, DirectoryEntryCallback callback, StringPtr root, void* user)
{
    if (callback == nullptr)
        return 0;
    DirectoryEntries entries = ListDirectory(StrippedDirectory(directory));
    for (const std::string& name : entries.mDirectories)
        callback(WideText(name.c_str()), root, user);
    // Linked directories are reported and counted here too, since nothing is entered.
    return _dword(entries.mDirectories.size());
}

} // namespace Vexel
