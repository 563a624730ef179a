// One running launcher per name and user where no session bus runs: a lock file the running
// launcher holds, and beside it a socket through which a later start hands over its command line.
// Both live in $XDG_RUNTIME_DIR/vexel, else in /tmp/vexel-<uid>, a folder only the user may enter.
#pragma once

#include "common/string.h"

#include <string>

namespace Vexel {

// _FIRST: this process is the one running instance; _HANDED_OVER: another one runs and took the
// command line; _FAILED: neither could be settled (no folder for the lock, the holder did not answer).
enum class InstanceClaim { _FIRST, _HANDED_OVER, _FAILED };

// A launcher name as a file or bus name: letters and digits stay, every other byte becomes "_xx".
std::string InstanceKey(StringPtr name);

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock for name, or hands commandLine to the process holding it. A holder that may be
    // ending (the predecessor of a hand-over start) is given patience milliseconds to let go first.
    InstanceClaim Claim(StringPtr name, StringPtr commandLine, _dword patience = 0);
    // The holder's side: takes the command line of a later start that is waiting, if any, and
    // answers it. Never waits for a start to come; connections of other users are refused.
    bool TakeCommandLine(String& commandLine);
    // The listening socket while this process holds the lock, else -1 (for a main loop's watch).
    int Socket() const { return mSocket; }

private:
    void Release();

    int mLock = -1;
    int mSocket = -1;
    std::string mSocketPath;
};

} // namespace Vexel
