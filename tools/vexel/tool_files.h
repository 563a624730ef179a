// File access shared by the tool's data commands. Errors come back as "PATH: reason".
#pragma once

#include "common/byte_buffer.h"
#include "common/digest.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace VexelTool {

// UTF-8 text (paths, names) as UTF-16.
Vexel::String WideText(const std::string& text);
// UTF-16 text as UTF-8 for printing.
std::string NarrowText(Vexel::StringPtr text);

// Only regular files are read: a FIFO or a device would block or never end.
bool ReadInput(const std::string& path, Vexel::ByteBuffer& buffer, std::string& error);
// Feeds the file to the context in 64 KiB blocks, so files of any size are digested.
bool DigestInput(const std::string& path, Vexel::DigestContext& context, std::string& error);
// Writes a temporary file beside path and renames it over path: a failure leaves no partial output.
bool WriteOutput(const std::string& path, const void* data, std::size_t size, std::string& error);

// The regular files below directory, sorted. A symbolic link that leads outside the directory is
// skipped with a warning under the command's name (a link in a source tree must not smuggle in
// files from elsewhere); links inside it count as the files they point at.
bool ListTreeFiles(const char* command, const std::string& directory, std::vector<std::filesystem::path>& files,
                   std::string& error);

// Stored names compare without regard to case, and "\" and "/" are one separator: two files
// that map to one stored name would overwrite each other.
class StoredNames {
public:
    // False, with an error naming both files, when another file already has the stored name.
    bool Add(const std::string& name, const std::string& file, std::string& error);

private:
    std::map<std::string, std::string> mFiles;
};

// The archive key from --key KEY, --key-file FILE (its first line) or the environment variable
// VEXEL_ARCHIVE_KEY, in that order; the options are taken out of arguments. key stays empty when
// none is given; false with an error for an empty or unreadable key.
bool TakeArchiveKey(std::vector<std::string>& arguments, std::string& key, std::string& error);
// How the key options read in a command's usage, and why there are three of them.
inline constexpr const char* _KEY_USAGE = "[--key KEY | --key-file FILE]";
inline constexpr const char* _KEY_HELP =
    "The archive key comes from --key KEY, --key-file FILE (its first line) or the environment variable "
    "VEXEL_ARCHIVE_KEY. Prefer the file or the variable: a key given with --key is visible to every user in "
    "the process list.";

} // namespace VexelTool
