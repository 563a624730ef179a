// Chunk archives: the read-only package file whose layout a resource manifest describes (every
// entry's offset and size inside the file). Entries that point outside the file are left out.
#pragma once

#include "common/hash.h"
#include "storage/archive_pack.h"
#include "storage/resource_manifest.h"

namespace Vexel {

class ChunkArchive : public PackArchive {
public:
    using PackArchive::PackArchive;

    // Fails for writable opens; takes every manifest entry with an offset, shifted by baseOffset.
    bool Open(StringPtr path, bool writable, _qword baseOffset, const ResourceManifest* manifest);

    _dword GetType() const override { return _ARCHIVE_CHUNK; }
    IDataStream* OpenStream(StringPtr name) override;
    bool Write(StringPtr, const void*, _dword, const Digest&) override { return false; }
    bool Delete(StringPtr) override { return false; }
    bool GetInfo(StringPtr name, _dword& size, Digest& digest) override;
    bool Exists(StringPtr name) override;
    int Enumerate(ResourceCallback callback, void* argument, void* userData) override;

private:
    struct Entry {
        _dword mSize = 0;
        _qword mOffset = 0;
        Digest mDigest;
    };
    static bool AddEntry(StringPtr name, int size, int offset, const Digest& digest, StringPtr group,
                         void* argument, void* userData);

    Hash<String, Entry> mEntries;
    _qword mFileSize = 0;
    _qword mBaseOffset = 0;
};

} // namespace Vexel
