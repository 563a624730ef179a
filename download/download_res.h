// One resource being fetched by the chunked resource downloader, shared by every task that asks
// for it. All fields are guarded by the resource downloader's lock.
#pragma once

#include "common/digest.h"
#include "common/string.h"

namespace Vexel {

class IDataStream;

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
    // Holds the received bytes; created on the first data.
    IDataStream* mStream = _null;
    // Fetched whole: its length was unknown when it was added, and is again after a failed check.
    bool mWhole = false;

    bool IsFinished() const { return mLength != -1 && mFinished == mLength; }
};

} // namespace Vexel
