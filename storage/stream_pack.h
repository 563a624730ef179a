// Pack streams: a window onto a region of an archive file. Reads are descrambled with the
// archive key when one is set; writes go to the file unchanged.
#pragma once

#include "platform/file.h"
#include "storage/data_stream.h"

namespace Vexel {

class PackStream : public DataStream {
public:
    // The file stays the archive's; the archive must outlive the stream.
    PackStream(StorageContext* context, String name, File* file, _qword base, _dword size,
               const Digest& digest);

    bool Read(void* to, _dword size, _dword offset) override;
    bool Write(const void* from, _dword size, _dword offset) override;

private:
    File* mFile;
    _qword mBase;
};

} // namespace Vexel
