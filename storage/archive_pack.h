// The base of the archives that live in one archive file (hash and chunk archives): it owns the
// file handles, a writable one and a read-only one.
#pragma once

#include "platform/file.h"
#include "storage/data_archive.h"

namespace Vexel {

class PackArchive : public DataArchive {
public:
    using DataArchive::DataArchive;

protected:
    // Opens path read-write into mWriteFile (writable) or read-only into mReadFile and moves to
    // baseOffset; false when it cannot be opened or is shorter than baseOffset.
    bool OpenFile(StringPtr path, bool writable, _qword baseOffset)
    {
        File& file = writable ? mWriteFile : mReadFile;
        bool opened = writable ? file.OpenUpdate(path) : file.Open(path);
        return opened && baseOffset <= file.GetSize() && file.Seek(baseOffset);
    }

    File mWriteFile;
    File mReadFile;
    // The caller's value given at open, kept for it.
    _dword mValue = 0;
};

} // namespace Vexel
