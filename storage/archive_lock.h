// The writer's lock of an archive file: an exclusive flock on its own descriptor, held from the
// open for writing to the close, so a second writer (another tool, another launcher) fails at once
// instead of interleaving its records with ours. Readers take no lock and are never held up.
#pragma once

#include "common/string.h"

namespace Vexel {

class ArchiveLock {
public:
    ArchiveLock() = default;
    ~ArchiveLock() { Release(); }
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;

    // Locks path (creating the file when create is set); false with a reason that names the
    // holder where the system tells it.
    bool Acquire(StringPtr path, bool create, String& reason);
    void Release();

private:
    int mDescriptor = -1;
};

} // namespace Vexel
