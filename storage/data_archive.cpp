/*
 * Holds what the archive kinds share: the cleaning of names and the packing of a whole archive.
 * Pack enumerates the archive with AppendRecord as callback, which reads each resource through
 * OpenStream and adds a record to the Packer; the collected bytes are then compressed in one go.
 */
#include "storage/data_archive.h"

#include "common/packing.h"
#include "common/string_formatter.h"
#include "storage/resource_key.h"

#include "common/memory.h"

#include <vector>

namespace Vexel {

DataArchive::DataArchive(StorageContext* context, StringPtr name) : mContext(context), mName(name)
{
    mName.Trim(u"\\/ ");
    mName.Replace(u'/', u'\\');
    if (mName == u".")
        mName.Clear();
}

bool DataArchive::ToStorageName(StringPtr name, String& storageName)
{
    // A key reference is no path, so it skips the cleaning and the containment check.
    if (name[0] == u'<') {
        storageName = name;
        return true;
    }
    storageName = StringFormatter::ResourceName(name);
    return IsContainedResourceName(storageName);
}

String DataArchive::StreamName(String resourceName) const
{
    if (mName.IsEmpty())
        return resourceName;
    return mName + u"\\" + resourceName;
}

namespace {

struct Packer {
    DataArchive* mArchive;
    std::vector<_byte> mRecords;
    bool mFailed = false;
};

// Runs inside Enumerate and opens streams there; a table archive takes its lock in both, so that
// lock must admit the same thread again.
bool AppendRecord(StringPtr name, void* argument, void*)
{
    Packer* packer = static_cast<Packer*>(argument);
    IDataStream* stream = packer->mArchive->OpenStream(name);
    if (stream == _null)
        return true;
    ByteBuffer data;
    // Read without unpacking, so a resource stored packed goes into its record as it is.
    bool read = stream->ReadAll(data, false);
    if (stream->DropReference())
        delete stream;
    if (!read) {
        packer->mFailed = true;
        return false;
    }
    if (data.Size() == 0)
        return true;
    _dword length = name.Length();
    _dword size = data.Size();
    std::vector<_byte>& out = packer->mRecords;
    auto append = [&out](const void* bytes, std::size_t count) {
        out.insert(out.end(), static_cast<const _byte*>(bytes), static_cast<const _byte*>(bytes) + count);
    };
    // A name of 2 units with 5 data bytes makes 4 + 6 + 4 + 5 = 19 bytes.
    append(&length, 4);
    append(name.Text(), (std::size_t(length) + 1) * 2);
    append(&size, 4);
    append(data.Data(), size);
    return true;
}

} // namespace

bool DataArchive::Pack(ByteBuffer& buffer)
{
    buffer.Clear();
    // Each resource is read from this archive itself: a search through the manager could pick
    // up a resource of the same name from another archive.
    Packer packer{this, {}};
    Enumerate(AppendRecord, &packer, _null);
    if (packer.mFailed || packer.mRecords.size() > _MAX_ALLOCATION)
        return false;
    // Nothing to pack is a success with an empty buffer.
    if (packer.mRecords.empty())
        return true;
    return buffer.Assign(packer.mRecords.data(), _dword(packer.mRecords.size()))
           && PackBuffer(buffer, _PACK_LZMA);
}

} // namespace Vexel
