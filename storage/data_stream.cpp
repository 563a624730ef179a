/*
 * Builds whole-content reads and writes on the Read and Write that a concrete stream supplies,
 * with packing on the way when asked. Constructor and destructor both report to the context, which
 * must therefore outlive the stream.
 */
#include "storage/data_stream.h"

#include "common/format_constants.h"
#include "common/packing.h"

namespace Vexel {

DataStream::DataStream(StorageContext* context, String name, _dword size, const Digest& digest)
    : mContext(context), mName(std::move(name)), mSize(size), mDigest(digest)
{
    mName.ToLower();
    mContext->StreamCreated();
}

DataStream::~DataStream()
{
    mContext->StreamDestroyed();
}

bool DataStream::IsCompressed()
{
    _byte header[_PACKED_HEADER_SIZE];
    // The size test comes first, so a stream shorter than the header is not read at all.
    return mSize >= _PACKED_HEADER_SIZE && Read(header, _PACKED_HEADER_SIZE, 0) && IsPacked(header, _PACKED_HEADER_SIZE);
}

bool DataStream::ReadAll(ByteBuffer& buffer, bool decompress)
{
    if (!buffer.Allocate(mSize) || (mSize > 0 && !Read(buffer.Data(), mSize, 0)))
        return false;
    return !decompress || UnpackBuffer(buffer);
}

bool DataStream::WriteAll(const ByteBuffer& buffer, bool compress)
{
    if (!compress || IsPacked(buffer.Data(), buffer.Size()))
        return Write(buffer.Data(), buffer.Size(), 0);
    // The caller's buffer is const, so a copy is packed.
    ByteBuffer packed;
    if (!packed.Assign(buffer.Data(), buffer.Size()) || !PackBuffer(packed, _PACK_DEFLATE))
        return false;
    return Write(packed.Data(), packed.Size(), 0);
}

} // namespace Vexel
