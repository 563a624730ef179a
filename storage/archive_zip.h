// ZIP archives: a memory archive filled from a ZIP image (read through the shared ZIP reader).
// Entries are addressed as the archive name, a backslash and the entry path; each keeps its
// CRC-32 as digest word 0. An entry that fails its CRC check fails the whole image.
#pragma once

#include "storage/archive_memory.h"

namespace Vexel {

class ZipArchive : public MemArchive {
public:
    using MemArchive::MemArchive;

    bool Open(const void* image, _dword size);
    bool OpenFile(StringPtr path);

    _dword GetType() const override { return _ARCHIVE_ZIP; }

protected:
    String EntryKey(StringPtr storageName) const override
    {
        String key = StreamName(storageName);
        return key.ToLower();
    }
};

} // namespace Vexel
