// Memory archives: resources held in shared memory blocks, in insertion order.
//
// Packed form (what Pack writes and Open reads), LZMA-packed as a whole, records back to back:
//   u32 name length L (code units)  |  name, L + 1 UTF-16 units with the terminator
//   u32 data size S                 |  S data bytes
// Every length is checked against the buffer before it is followed.
#pragma once

#include "storage/archive_table.h"

namespace Vexel {

struct MemEntry {
    void* mBlock = _null;  // shared block (one reference held), null for empty data
    _dword mSize = 0;
    Digest mDigest;
};

class MemArchive : public TableArchive<DataArchive, MemEntry> {
public:
    MemArchive(StorageContext* context, StringPtr name, StringPtr extension);
    ~MemArchive() override;

    // Loads the packed form; false when it cannot be unpacked or a record runs past its end.
    bool Open(const void* packed, _dword size);

    _dword GetType() const override { return _ARCHIVE_MEMORY; }
    bool Write(StringPtr name, const void* data, _dword size, const Digest& digest) override;
    bool Delete(StringPtr name) override;

protected:
    // The storage name with the archive's extension appended when the name has another one.
    bool LookupName(StringPtr name, String& storageName) const override;
    IDataStream* NewStream(String streamName, MemEntry& entry) override;
    // The key under which Write stores a storage name.
    virtual String EntryKey(StringPtr storageName) const { return String(storageName); }
};

} // namespace Vexel
