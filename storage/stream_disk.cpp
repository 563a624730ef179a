#include "storage/stream_disk.h"

namespace Vexel {

DiskStream::DiskStream(StorageContext* context, StringPtr name, File&& file)
    : DataStream(context, name, _dword(file.GetSize()), Digest()), mFile(std::move(file))
{
}

bool DiskStream::Read(void* to, _dword size, _dword offset)
{
    StorageGuard guard(mContext->Lock());
    return mFile.Seek(offset) && mFile.Read(to, size);
}

bool DiskStream::Write(const void* from, _dword size, _dword offset)
{
    StorageGuard guard(mContext->Lock());
    return mFile.Seek(offset) && mFile.Write(from, size);
}

} // namespace Vexel
