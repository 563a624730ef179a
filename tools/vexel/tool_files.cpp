/*
 * Moves names and file contents between the tool's narrow strings and the UTF-16 strings and
 * buffers of the Vexel library. Inputs are loaded whole or fed to a digest block by block, while
 * output goes through a temporary file that replaces the target at the end. Failures return false
 * with a text in error, often built from errno, so errno is cleared before library calls and saved
 * before cleanup can change it. The remaining helpers list source trees, catch colliding stored
 * names and find the archive key.
 */
#include "tool_files.h"

#include "common/memory.h"
#include "common/string_encoding.h"
#include "common/string_formatter.h"
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace VexelTool {

namespace {

std::string Reason(const std::string& path, int error)
{
    return path + ": " + std::strerror(error);
}

// Loops because write may take less than it is given: if 60 of 100 bytes go out, data moves on by
// 60 and size drops to 40. EINTR repeats the same call, and a result of zero counts as failure, so
// the loop cannot spin without progress.
bool WriteAll(int handle, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t done = ::write(handle, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= std::size_t(done);
    }
    return true;
}

} // namespace

Vexel::String WideText(const std::string& text)
{
    char16_t* wide = Vexel::StringEncoding::AnsiToUnicode(Vexel::_null, 0, text.c_str());
    Vexel::String result(wide);
    Vexel::Free(wide);
    return result;
}

std::string NarrowText(Vexel::StringPtr text)
{
    char* narrow = Vexel::StringEncoding::UnicodeToAnsi(Vexel::_null, 0, text.Text());
    std::string result = narrow != Vexel::_null ? narrow : "";
    Vexel::Free(narrow);
    return result;
}

bool ReadInput(const std::string& path, Vexel::ByteBuffer& buffer, std::string& error)
{
    errno = 0;
    if (std::filesystem::is_directory(path)) {
        error = path + ": is a directory";
        return false;
    }
    struct stat status {};
    // A failing stat is passed over here; the read below then fails and supplies the reason.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    if (Vexel::ReadFileToBuffer(buffer, WideText(path)))
        return true;
    // Still zero when the reader refused the file without a system error, which selects the
    // fallback text.
    int code = errno;
    error = code != 0 ? Reason(path, code) : path + ": cannot be read (larger than 2 GiB?)";
    return false;
}

bool DigestInput(const std::string& path, Vexel::DigestContext& context, std::string& error)
{
    if (std::filesystem::is_directory(path)) {
        error = path + ": is a directory";
        return false;
    }
    Vexel::File file;
    errno = 0;
    if (!file.Open(WideText(path))) {
        error = Reason(path, errno != 0 ? errno : ENOENT);
        return false;
    }
    static constexpr Vexel::_dword _BLOCK = 65536;
    Vexel::ByteBuffer block;
    if (!block.Allocate(_BLOCK)) {
        error = Reason(path, ENOMEM);
        return false;
    }
    for (;;) {
        Vexel::_dword read = 0;
        errno = 0;
        if (!file.Read(block.Data(), _BLOCK, &read)) {
            error = Reason(path, errno != 0 ? errno : EIO);
            return false;
        }
        // A read of zero bytes is the end of the file; a shorter last block is digested at its
        // real length.
        if (read == 0)
            return true;
        context.Update(block.Data(), read);
    }
}

bool WriteOutput(const std::string& path, const void* data, std::size_t size, std::string& error)
{
    std::filesystem::path target(path);
    // The temporary file shares the target's directory because rename cannot cross file systems.
    // For "a.bin" the template becomes "./.a.bin.XXXXXX", and mkstemp fills in the X's in place.
    std::filesystem::path directory = target.parent_path().empty() ? "." : target.parent_path();
    std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    int handle = ::mkstemp(temporary.data());
    if (handle < 0) {
        error = Reason(path, errno);
        return false;
    }
    // The data is flushed to disk before the rename, so that the final name does not appear ahead
    // of its contents after a crash.
    bool written = WriteAll(handle, static_cast<const char*>(data), size) && ::fsync(handle) == 0;
    int code = written ? 0 : errno;
    // A close error counts only when the writing succeeded; otherwise the earlier, more telling
    // errno is kept.
    if (::close(handle) != 0 && written) {
        written = false;
        code = errno;
    }
    if (written) {
        // mkstemp makes the file private; give it the usual permissions of a new file.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temporary.c_str(), 0666 & ~mask);
        if (::rename(temporary.c_str(), path.c_str()) == 0)
            return true;
        code = errno;
    }
    ::unlink(temporary.c_str());
    error = Reason(path, code != 0 ? code : EIO);
    return false;
}

bool ListTreeFiles(const char* command, const std::string& directory, std::vector<std::filesystem::path>& files,
                   std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code code;
    fs::path root = fs::canonical(directory, code);
    if (code) {
        error = directory + ": " + code.message();
        return false;
    }
    for (auto at = fs::recursive_directory_iterator(directory, code); !code && at != fs::recursive_directory_iterator();
         at.increment(code)) {
        std::error_code ignored;
        if (at->is_symlink(ignored)) {
            fs::path target = fs::weakly_canonical(at->path(), ignored);
            // Compares whole path components: with root /a/src, the target /a/src/x matches to
            // root's end, while /a/srcs/x stops at "srcs" and is skipped.
            auto [rootEnd, targetAt] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
            if (rootEnd != root.end()) {
                std::fprintf(stderr, "vexel %s: %s: a link that leads outside %s, skipped\n", command,
                             at->path().string().c_str(), directory.c_str());
                continue;
            }
        }
        // This test follows links, so an inside link to a file is listed; the iterator's default
        // options do not descend into linked directories.
        if (at->is_regular_file(ignored))
            files.push_back(at->path());
    }
    // An error while walking ends the loop and lands here, so a partial list is not reported as
    // success.
    if (code) {
        error = directory + ": " + code.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    return true;
}

bool StoredNames::Add(const std::string& name, const std::string& file, std::string& error)
{
    std::string key = NarrowText(Vexel::StringFormatter::ResourceName(WideText(name)));
    // emplace leaves an existing entry alone, so on a collision at->second is the file that took
    // the name first.
    auto [at, added] = mFiles.emplace(key, file);
    if (!added)
        error = at->second + " and " + file + ": both would be stored as " + key;
    return added;
}

bool TakeArchiveKey(std::vector<std::string>& arguments, std::string& key, std::string& error)
{
    std::string given, file;
    bool hasKey = false, hasFile = false;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); i++) {
        bool isKey = arguments[i] == "--key", isFile = arguments[i] == "--key-file";
        if (!isKey && !isFile) {
            rest.push_back(arguments[i]);
            continue;
        }
        if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
            error = arguments[i] + (isKey ? " needs a non-empty key" : " needs a file name");
            return false;
        }
        (isKey ? given : file) = arguments[++i];
        (isKey ? hasKey : hasFile) = true;
    }
    // Replaced only after every option parsed, so a missing value leaves the caller's list intact.
    arguments = rest;
    if (hasKey) {
        key = given;
    } else if (hasFile) {
        Vexel::ByteBuffer bytes;
        if (!ReadInput(file, bytes, error))
            return false;
        std::string text(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
        // "abc\r\n" gives "abc"; with no line end the search returns npos and the whole text is
        // the key.
        key = text.substr(0, text.find_first_of("\r\n"));
        if (key.empty()) {
            error = file + ": the first line holds no key";
            return false;
        }
    } else if (const char* variable = std::getenv("VEXEL_ARCHIVE_KEY"); variable != nullptr) {
        key = variable;
        if (key.empty()) {
            error = "VEXEL_ARCHIVE_KEY is set but empty";
            return false;
        }
    }
    return true;
}

} // namespace VexelTool
