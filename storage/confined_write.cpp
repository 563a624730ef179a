/*
 * Writes a file in steps that start from open directory descriptors instead of a full path, so a
 * parent directory swapped for a link meanwhile does not redirect the later steps. WriteBeneath
 * splits the name, refuses "..", has OpenDirectory open or make the parent, then fills a temporary
 * file there and renames it. Descriptor closes what was opened on each return path.
 */
#include "storage/confined_write.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace Vexel {

namespace {

// Owns one descriptor, with -1 for none; copying is deleted because two owners would close the
// same number twice.
class Descriptor {
public:
    explicit Descriptor(int value = -1) : mValue(value) {}
    ~Descriptor()
    {
        if (mValue >= 0)
            ::close(mValue);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // value must not be the descriptor already held, as that one is closed first.
    void Reset(int value)
    {
        if (mValue >= 0)
            ::close(mValue);
        mValue = value;
    }
    int Get() const { return mValue; }
    int Release()
    {
        int value = mValue;
        mValue = -1;
        return value;
    }

private:
    int mValue;
};

// Empty parts are dropped, so "/a//b\c" gives a, b and c, and a leading separator does not make
// the name absolute.
std::vector<std::string> Components(const std::string& relative)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = relative.size();
        if (end > start)
            parts.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The directory of the components beneath root: one openat2 call that refuses links and escapes
// when the kernel has it, else (or for directories still to be made) one component at a time with
// O_NOFOLLOW. -1 with errno ELOOP for a link.
int OpenDirectory(int root, const std::vector<std::string>& directories)
{
    std::string joined;
    for (const std::string& part : directories)
        joined += (joined.empty() ? "" : "/") + part;
    // With no directories the file goes straight into root; a duplicate lets the caller close root
    // and the result separately.
    if (joined.empty())
        return ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd = int(::syscall(SYS_openat2, root, joined.c_str(), &how, sizeof(how)));
    // ENOSYS means a kernel without openat2, ENOENT a directory still to be made, and EPERM is
    // what some sandboxes answer for the call; other errors, a refused link among them, are final.
    if (fd >= 0 || (errno != ENOSYS && errno != ENOENT && errno != EPERM))
        return fd;
    Descriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (const std::string& part : directories) {
        if (::mkdirat(current.Get(), part.c_str(), 0755) != 0 && errno != EEXIST)
            return -1;
        int next = ::openat(current.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // O_DIRECTORY with O_NOFOLLOW can report a link as ENOTDIR, so the entry itself is
            // looked at to give the caller ELOOP.
            struct stat status {};
            if (::fstatat(current.Get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
                errno = ELOOP;
            return -1;
        }
        current.Reset(next);
    }
    return current.Release();
}

} // namespace

bool WriteBeneath(const std::string& root, const std::string& relative, const void* data, std::size_t size,
                  std::string& error)
{
    std::string shown = root + "/" + relative;
    std::vector<std::string> parts = Components(relative);
    for (const std::string& part : parts)
        if (part == "..") {
            error = shown + ": the name leaves the target directory";
            return false;
        }
    if (parts.empty()) {
        error = shown + ": no file name";
        return false;
    }
    std::string name = parts.back();
    parts.pop_back();
    Descriptor top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.Get() < 0) {
        error = root + ": " + std::strerror(errno);
        return false;
    }
    Descriptor directory(OpenDirectory(top.Get(), parts));
    if (directory.Get() < 0) {
        error = shown + (errno == ELOOP || errno == EXDEV ? ": a directory on the way is a symbolic link, not written"
                                                          : std::string(": ") + std::strerror(errno));
        return false;
    }
    struct stat status {};
    // The rename would replace a link rather than follow it; this check makes that case an error.
    if (::fstatat(directory.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
        error = shown + ": is a symbolic link, not written";
        return false;
    }
    // Placed in the target's own directory so that the rename stays on one file system; "a.bin" in
    // process 42 gives ".a.bin.part42".
    std::string temporary = "." + name + ".part" + std::to_string(::getpid());
    Descriptor file(::openat(directory.Get(), temporary.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.Get() < 0) {
        error = shown + ": " + std::strerror(errno);
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    // write may take fewer bytes than asked: after 4 of 10 the next call starts at byte 4. With
    // size 0 the loop is skipped and an empty file is renamed into place.
    for (std::size_t done = 0; done < size;) {
        ssize_t written = ::write(file.Get(), bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = shown + ": " + std::strerror(errno);
            ::unlinkat(directory.Get(), temporary.c_str(), 0);
            return false;
        }
        done += std::size_t(written);
    }
    if (::renameat(directory.Get(), temporary.c_str(), directory.Get(), name.c_str()) != 0) {
        error = shown + ": " + std::strerror(errno);
        ::unlinkat(directory.Get(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

} // namespace Vexel
