/*
 * Serves reads and writes from one memory block under the context's lock. The stream holds one
 * reference on the block and gives it up on destruction or when WriteAll replaces it.
 */
#include "storage/stream_memory.h"

#include "common/memory.h"
#include "common/packing.h"

namespace Vexel {

MemStream::MemStream(StorageContext* context, String name, _dword size, const Digest& digest, void* block)
    : DataStream(context, std::move(name), size, digest), mBlock(block)
{
}

MemStream::~MemStream()
{
    ReleaseBlock(mBlock);
}

bool MemStream::Read(void* to, _dword size, _dword offset)
{
    StorageGuard guard(mContext->Lock());
    if (mBlock == _null || !InRange(size, offset))
        return false;
    CopyBytes(to, static_cast<_byte*>(mBlock) + offset, size);
    return true;
}

bool MemStream::Write(const void* from, _dword size, _dword offset)
{
    StorageGuard guard(mContext->Lock());
    if (mBlock == _null) {
        if (offset != 0 || size == 0)
            return false;
        mBlock = CreateBlock(size);
        if (mBlock == _null)
            return false;
        // Fixes the size: later writes must fit inside it, since nothing here grows the block.
        mSize = size;
    }
    if (!InRange(size, offset))
        return false;
    CopyBytes(static_cast<_byte*>(mBlock) + offset, from, size);
    return true;
}

bool MemStream::WriteAll(const ByteBuffer& buffer, bool compress)
{
    ByteBuffer packed;
    const ByteBuffer* source = &buffer;
    // Data that is already packed is stored as it is. Packing works on a copy, before the lock is
    // taken.
    if (compress && !IsPacked(buffer.Data(), buffer.Size())) {
        if (!packed.Assign(buffer.Data(), buffer.Size()) || !PackBuffer(packed, _PACK_DEFLATE))
            return false;
        source = &packed;
    }
    StorageGuard guard(mContext->Lock());
    void* block = source->Size() > 0 ? CreateBlock(source->Data(), source->Size()) : _null;
    if (source->Size() > 0 && block == _null)
        return false;
    // The old block goes only once the new one exists, so a failed allocation leaves the stream
    // unchanged. An empty buffer leaves no block.
    ReleaseBlock(mBlock);
    mBlock = block;
    mSize = source->Size();
    return true;
}

} // namespace Vexel
