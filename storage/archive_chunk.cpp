/*
 * Serves resources as ranges of one package file: Open fills the entry table from the manifest
 * through AddEntry, and NewStream later reads an entry's range through the shared read file.
 */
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
    // An entry may end exactly at the file's end: base 100, offset 50 and size 10 fit a file of
    // 160 bytes.
    if (start + _dword(size) > archive->mFileSize)
        return true;
    String storageName = StringFormatter::ResourceName(name);
    if (!archive->mEntries.Find(storageName))
        archive->mEntries.Insert(storageName, ChunkEntry{_dword(size), start, digest});
    return true;
}

bool ChunkArchive::Open(StringPtr path, bool writable, _qword baseOffset, const ResourceManifest* manifest)
{
    StorageGuard guard(mContext->Lock());
    if (writable || manifest == _null || !OpenFile(path, false, baseOffset))
        return false;
    // AddEntry reads the size and the base offset, so both precede Enumerate.
    mFileSize = mReadFile.GetSize();
    mBaseOffset = baseOffset;
    mFlag = 0;
    manifest->Enumerate(AddEntry, this, _null);
    return true;
}

IDataStream* ChunkArchive::NewStream(String streamName, ChunkEntry& entry)
{
    return new PackStream(mContext, std::move(streamName), &mReadFile, entry.mOffset, entry.mSize, entry.mDigest);
}

} // namespace Vexel
