/*
 * Holds an exclusive flock for as long as its descriptor stays open. Acquire drops any earlier
 * lock, then tries once without waiting; on failure it fills the reason, with LockHolder naming
 * the process in the way where it can. Release closes the descriptor, which ends the lock.
 */
#include "storage/archive_lock.h"

#include "common/string_formatter.h"
#include "platform/native_path.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vexel {

// The process holding a flock on the file, from /proc/locks ("1: FLOCK ADVISORY WRITE pid
// major:minor:inode start end"), with its command name; empty when it cannot be told.
static std::string LockHolder(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return {};
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, device;
        if (!(fields >> number >> kind >> mode >> access >> pid >> device) || kind != "FLOCK")
            continue;
        // For a device field of 08:01:1234 the text after the last colon, 1234, is the inode
        // compared with st_ino.
        std::size_t colon = device.rfind(':');
        if (colon == std::string::npos || device.substr(colon + 1) != std::to_string(status.st_ino))
            continue;
        std::string name;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::getline(comm, name);
        return "process " + pid + (name.empty() ? "" : " " + name);
    }
    return {};
}

bool ArchiveLock::Acquire(StringPtr path, bool create, String& reason)
{
    // Separate opens of one file conflict under flock even within a process, so a kept descriptor
    // would make re-acquiring the same path fail.
    Release();
    std::string file = NativePath(path);
    // Read-only access is enough for LOCK_EX; O_CLOEXEC stops an executed program from keeping the
    // lock alive.
    int flags = O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0);
    int descriptor = ::open(file.c_str(), flags, 0644);
    if (descriptor < 0) {
        reason = StringFormatter::Format(u"%ls: can not be opened", path.Text());
        return false;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        std::string holder = errno == EWOULDBLOCK ? LockHolder(descriptor) : std::string();
        reason = StringFormatter::Format(u"%ls: in use by another writer%hs", path.Text(),
                                         holder.empty() ? "" : (" (" + holder + ")").c_str());
        ::close(descriptor);
        return false;
    }
    mDescriptor = descriptor;
    return true;
}

void ArchiveLock::Release()
{
    if (mDescriptor >= 0)
        ::close(mDescriptor);
    // Makes a repeated Release do nothing instead of closing a reused descriptor number.
    mDescriptor = -1;
}

} // namespace Vexel
