// What every archive and stream of one resource manager shares: the lock that serialises all of
// their file work, the live-stream count behind the leak report, and the archive key.
#pragma once

#include "common/digest.h"
#include "common/string.h"

#include <atomic>
#include <mutex>

namespace Vexel {

// A recursive lock (archive operations call stream and manager operations that lock again) that
// can be switched off for single-threaded use.
class StorageLock {
public:
    void lock()
    {
        if (mEnabled)
            mMutex.lock();
    }
    void unlock()
    {
        if (mEnabled)
            mMutex.unlock();
    }
    // Only while no thread holds or waits for the lock.
    void SetEnabled(bool enabled) { mEnabled = enabled; }

private:
    std::recursive_mutex mMutex;
    bool mEnabled = true;
};

using StorageGuard = std::lock_guard<StorageLock>;

class StorageContext {
public:
    StorageLock& Lock() { return mLock; }

    void StreamCreated() { mLiveStreams.fetch_add(1, std::memory_order_relaxed); }
    void StreamDestroyed() { mLiveStreams.fetch_sub(1, std::memory_order_relaxed); }
    int LiveStreams() const { return mLiveStreams.load(std::memory_order_relaxed); }

    // Pack data is scrambled on write and descrambled on read while the key text is not empty.
    void SetArchiveKey(StringPtr key);
    String GetArchiveKey();
    // Under the lock: whether data is scrambled, and with which 16 bytes.
    bool IsScrambling() const { return mScrambling; }
    const Digest& ScrambleKey() const { return mScrambleKey; }

private:
    StorageLock mLock;
    std::atomic<int> mLiveStreams{0};
    String mArchiveKey;
    bool mScrambling = false;
    Digest mScrambleKey;
};

} // namespace Vexel
