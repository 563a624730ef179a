// Chunk archives: the read-only package file whose layout a resource manifest describes (every
// entry's offset and size inside the file). Entries that point outside the file are left out.
#pragma once

#include "storage/archive_pack.h"
#include "storage/archive_table.h"
#include "storage/resource_manifest.h"

namespace Vexel {

struct ChunkEntry {
    _dword mSize = 0;
    _qword mOffset = 0;  // absolute, in the package file
    Digest mDigest;
};

class ChunkArchive : public TableArchive<PackArchive, ChunkEntry> {
public:
    using TableArchive::TableArchive;

    // Fails for writable opens; takes every manifest entry with an offset, shifted by baseOffset.
    bool Open(StringPtr path, bool writable, _qword baseOffset, const ResourceManifest* manifest);

    _dword GetType() const override { return _ARCHIVE_CHUNK; }
    bool Write(StringPtr, const void*, _dword, const Digest&) override { return false; }
    bool Delete(StringPtr) override { return false; }

private:
    IDataStream* NewStream(String streamName, ChunkEntry& entry) override;
    static bool AddEntry(StringPtr name, int size, int offset, const Digest& digest, StringPtr group,
                         void* argument, void* userData);

    _qword mFileSize = 0;
    _qword mBaseOffset = 0;
};

} // namespace Vexel
