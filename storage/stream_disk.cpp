/*
 * Passes reads and writes to an owned file under the context's lock, without a range check of its
 * own.
 */
#include "storage/stream_disk.h"

namespace Vexel {

// The base is initialised before mFile, so the size is read before the file is moved.
DiskStream::DiskStream(StorageContext* context, String name, File&& file)
    : DataStream(context, std::move(name), _dword(file.GetSize()), Digest()), mFile(std::move(file))
{
}

bool DiskStream::Read(void* to, _dword size, _dword offset)
{
    StorageGuard guard(mContext->Lock());
    return mFile.ReadAt(to, size, offset);
}

bool DiskStream::Write(const void* from, _dword size, _dword offset)
{
    StorageGuard guard(mContext->Lock());
    return mFile.WriteAt(from, size, offset);
}

} // namespace Vexel
