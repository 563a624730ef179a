/*
 * Keeps named resources in shared blocks and can load them from one packed buffer. Open cuts the
 * unpacked bytes into records and hands each to Write, which files it under the key that
 * LookupName and EntryKey give. Write and Delete change the table under the context lock.
 */
#include "storage/archive_memory.h"

#include "common/memory.h"
#include "common/packing.h"
#include "common/string_formatter.h"
#include "storage/stream_memory.h"

namespace Vexel {

MemArchive::MemArchive(StorageContext* context, StringPtr name, StringPtr extension)
    : TableArchive(context, name)
{
    mExtension = extension;
}

MemArchive::~MemArchive()
{
    for (auto at = mEntries.begin(); at; ++at)
        ReleaseBlock(at.Value().mBlock);
}

bool MemArchive::LookupName(StringPtr name, String& storageName) const
{
    if (!ToStorageName(name, storageName))
        return false;
    // With the extension "dat", "a.txt" becomes "a.txt.dat" while "a.dat" stays as it is.
    if (!mExtension.IsEmpty() && !StringFormatter::GetExtension(storageName).IsEqual(mExtension)) {
        String extension(mExtension);
        storageName += u".";
        storageName += extension.ToLower();
    }
    return true;
}

bool MemArchive::Open(const void* packed, _dword size)
{
    ByteBuffer buffer;
    if (!buffer.Assign(packed, size) || !UnpackBuffer(buffer))
        return false;
    const _byte* at = buffer.Data();
    _qword left = buffer.Size();
    auto take = [&](void* to, _qword count) {
        if (count > left)
            return false;
        CopyBytes(to, at, std::size_t(count));
        at += count;
        left -= count;
        return true;
    };
    while (left > 0) {
        _dword length = 0, dataSize = 0;
        // The length is widened to 64 bits so that 0xFFFFFFFF + 1 cannot wrap to 0; a name of 2
        // units needs (2 + 1) * 2 = 6 bytes.
        if (!take(&length, 4) || (_qword(length) + 1) * 2 > left)
            return false;
        String name(reinterpret_cast<const char16_t*>(at), int(length));
        at += (_qword(length) + 1) * 2;
        left -= (_qword(length) + 1) * 2;
        if (!take(&dataSize, 4) || dataSize > left)
            return false;
        // A name that would leave the archive is refused (with a warning) and skipped.
        Write(name, at, dataSize, Digest());
        at += dataSize;
        left -= dataSize;
    }
    return true;
}

IDataStream* MemArchive::NewStream(String streamName, MemEntry& entry)
{
    // The stream gets a block reference of its own, so Write or Delete can release the entry's
    // while the stream is open.
    return new MemStream(mContext, std::move(streamName), entry.mSize, entry.mDigest, AddRefBlock(entry.mBlock));
}

bool MemArchive::Write(StringPtr name, const void* data, _dword size, const Digest& digest)
{
    StorageGuard guard(mContext->Lock());
    String storageName;
    if (!LookupName(name, storageName))
        return false;
    // The new block is made before the old one is released, so a failed allocation leaves the
    // existing entry as it was. Empty data keeps a null block.
    void* block = _null;
    if (size > 0 && (block = CreateBlock(data, size)) == _null)
        return false;
    String key = EntryKey(storageName);
    auto found = mEntries.Find(key);
    if (found) {
        ReleaseBlock(found.Value().mBlock);
        found.Value() = MemEntry{block, size, digest};
    } else {
        mEntries.Insert(key, MemEntry{block, size, digest});
    }
    return true;
}

bool MemArchive::Delete(StringPtr name)
{
    StorageGuard guard(mContext->Lock());
    String storageName;
    MemEntry* entry = FindEntry(name, storageName);
    if (entry == _null)
        return false;
    // entry points into the table, so its block is released before Remove ends the entry.
    ReleaseBlock(entry->mBlock);
    mEntries.Remove(storageName);
    return true;
}

} // namespace Vexel
