#include "storage/archive_chunk.h"

#include "common/string_formatter.h"
#include "storage/stream_pack.h"

namespace Vexel {

bool ChunkArchive::AddEntry(StringPtr name, int size, int offset, const Digest& digest, StringPtr, void* argument,
                            void*)
{
    ChunkArchive* archive = static_cast<ChunkArchive*>(argument);
    if (offset < 0 || size < 0)
        return true;
    _qword start = archive->mBaseOffset + _dword(offset);
    if (start + _dword(size) > archive->mFileSize)
        return true;
    String storageName = StringFormatter::ResourceName(name);
    if (!archive->mEntries.Find(storageName))
        archive->mEntries.Insert(storageName, Entry{_dword(size), start, digest});
    return true;
}

bool ChunkArchive::Open(StringPtr path, bool writable, _qword baseOffset, const ResourceManifest* manifest)
{
    StorageGuard guard(mContext->Lock());
    if (writable || manifest == _null || !OpenFile(path, false, baseOffset))
        return false;
    mFileSize = mReadFile.GetSize();
    mBaseOffset = baseOffset;
    mFlag = 0;
    manifest->Enumerate(AddEntry, this, _null);
    return true;
}

IDataStream* ChunkArchive::OpenStream(StringPtr name)
{
    StorageGuard guard(mContext->Lock());
    String storageName;
    if (!ToStorageName(name, storageName))
        return _null;
    auto found = mEntries.Find(storageName);
    if (!found)
        return _null;
    const Entry& entry = found.Value();
    return new PackStream(mContext, StreamName(storageName), &mReadFile, entry.mOffset, entry.mSize, entry.mDigest);
}

bool ChunkArchive::GetInfo(StringPtr name, _dword& size, Digest& digest)
{
    StorageGuard guard(mContext->Lock());
    String storageName;
    if (!ToStorageName(name, storageName))
        return false;
    auto found = mEntries.Find(storageName);
    if (!found)
        return false;
    size = found.Value().mSize;
    digest = found.Value().mDigest;
    return true;
}

bool ChunkArchive::Exists(StringPtr name)
{
    StorageGuard guard(mContext->Lock());
    String storageName;
    return ToStorageName(name, storageName) && mEntries.Find(storageName);
}

int ChunkArchive::Enumerate(ResourceCallback callback, void* argument, void* userData)
{
    StorageGuard guard(mContext->Lock());
    for (auto at = mEntries.begin(); at; ++at)
        if (callback != _null && !callback(at.Key(), argument, userData))
            break;
    return int(mEntries.Length());
}

} // namespace Vexel
