#include "platform/executable_file.h"

#include "common/string_formatter.h"
#include "platform/native_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vexel {

bool MarkExecutable(StringPtr path)
{
    std::string native = NativePath(path);
    struct stat status;
    if (native.empty() || ::stat(native.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    mode_t mode = status.st_mode & 07777;
    // Execute follows read: who may read the program may run it.
    mode |= (mode & 0444) >> 2;
    return ::chmod(native.c_str(), mode) == 0;
}

bool IsSharedProgram(StringPtr path)
{
    std::string native = NativePath(path);
    std::string folder = NativePath(StringFormatter::GetDirectory(path));
    struct stat status;
    if (native.empty() || ::stat(native.c_str(), &status) != 0)
        return false;
    // The places packages install to count even for root, who may write anything.
    if (native.starts_with("/usr/") || native.starts_with("/opt/") || status.st_uid != ::getuid())
        return true;
    return ::access(native.c_str(), W_OK) != 0 && ::access(folder.empty() ? "/" : folder.c_str(), W_OK) != 0;
}

_qword FileModifiedTime(StringPtr path)
{
    struct stat status;
    if (::stat(NativePath(path).c_str(), &status) != 0)
        return 0;
    return _qword(status.st_mtim.tv_sec) * 1000000000 + _qword(status.st_mtim.tv_nsec);
}

bool SetFileModifiedTime(StringPtr path, _qword nanoseconds)
{
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(nanoseconds / 1000000000);
    times[1].tv_nsec = long(nanoseconds % 1000000000);
    return ::utimensat(AT_FDCWD, NativePath(path).c_str(), times, 0) == 0;
}

} // namespace Vexel
