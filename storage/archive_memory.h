// Memory archives: resources held in shared memory blocks, in insertion order.
//
// Packed form (what Pack writes and Open reads), LZMA-packed as a whole, records back to back:
//   u32 name length L (code units)  |  name, L + 1 UTF-16 units with the terminator
//   u32 data size S                 |  S data bytes
// Every length is checked against the buffer before it is followed.
#pragma once

#include "common/hash.h"
#include "storage/data_archive.h"

namespace Vexel {

class MemArchive : public DataArchive {
public:
    MemArchive(StorageContext* context, StringPtr name, StringPtr extension);
    ~MemArchive() override;

    // Loads the packed form; false when it cannot be unpacked or a record runs past its end.
    bool Open(const void* packed, _dword size);

    _dword GetType() const override { return _ARCHIVE_MEMORY; }
    IDataStream* OpenStream(StringPtr name) override;
    bool Write(StringPtr name, const void* data, _dword size, const Digest& digest) override;
    bool Delete(StringPtr name) override;
    bool GetInfo(StringPtr name, _dword& size, Digest& digest) override;
    bool Exists(StringPtr name) override;
    int Enumerate(ResourceCallback callback, void* argument, void* userData) override;

protected:
    struct Entry {
        void* mBlock = _null;
        _dword mSize = 0;
        Digest mDigest;
    };

    // The storage name an entry is looked up by: with the archive's extension appended when the
    // name has another one. False for a name that would leave the archive.
    bool LookupName(StringPtr name, String& storageName) const;
    // The key under which Write stores a storage name.
    virtual String EntryKey(StringPtr storageName) const { return String(storageName); }

    Hash<String, Entry> mEntries;
};

} // namespace Vexel
