/*
 * Maps stream offsets onto an archive file by adding the base, under the context's lock. The range
 * check keeps access inside the window, away from neighbouring data.
 */
#include "storage/stream_pack.h"

#include "storage/scramble.h"

namespace Vexel {

PackStream::PackStream(StorageContext* context, String name, File* file, _qword base, _dword size,
                       const Digest& digest)
    : DataStream(context, std::move(name), size, digest), mFile(file), mBase(base)
{
}

bool PackStream::Read(void* to, _dword size, _dword offset)
{
    StorageGuard guard(mContext->Lock());
    if (!InRange(size, offset) || !mFile->ReadAt(to, size, mBase + offset))
        return false;
    // Uses the offset within the stream, not the file position, so partial reads descramble
    // correctly.
    if (mContext->IsScrambling())
        ScrambleBytes(to, size, offset, mContext->ScrambleKey());
    return true;
}

bool PackStream::Write(const void* from, _dword size, _dword offset)
{
    StorageGuard guard(mContext->Lock());
    return InRange(size, offset) && mFile->WriteAt(from, size, mBase + offset);
}

} // namespace Vexel
