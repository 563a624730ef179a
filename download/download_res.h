// One resource being fetched by the chunked resource downloader, shared by every task that asks
// for it. Fields are guarded by the resource downloader's lock; the name, source, URL flag, offset
// and digest never change after it is made, so the writer reads them without the lock.
#pragma once

#include "common/byte_buffer.h"
#include "common/digest.h"
#include "common/string.h"

namespace Vexel {

struct DownloadRes {
    _dword mReferences = 1;
    // The storage name.
    String mName;
    // The storage name again, or a full URL.
    String mSource;
    bool mUrl = false;
    // -1: not known yet; the resource is then fetched whole and takes the length it arrives with.
    int mLength = -1;
    // Offset in the package, -1 when the resource is not inside it.
    int mOffset = -1;
    // Bytes received so far.
    int mFinished = 0;
    Digest mDigest;
    // The received bytes, allocated on the first data; handed to the writer once all are in.
    ByteBuffer mBytes;
    // Fetched whole: its length was unknown when it was added, and is again after a failed check.
    bool mWhole = false;
    // Every byte is in and the writer is checking and writing them: not to be asked for again,
    // and not finished until it is written.
    bool mChecking = false;
    // Checks that found wrong bytes so far.
    int mBadChecks = 0;
    // Given up (wrong bytes too often, or the write failed): never asked for again. Says why.
    String mFailure;

    bool IsFailed() const { return !mFailure.IsEmpty(); }
    bool IsReceived() const { return mLength != -1 && mFinished == mLength; }
    bool IsFinished() const { return IsReceived() && !mChecking; }
};

} // namespace Vexel
