#include "platform/executable_file.h"

#include "platform/native_path.h"

#include <sys/stat.h>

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

} // namespace Vexel
