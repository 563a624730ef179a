// Disk streams: a stream over one whole file that the stream owns.
#pragma once

#include "platform/file.h"
#include "storage/data_stream.h"

namespace Vexel {

class DiskStream : public DataStream {
public:
    // Takes the open file over; the size is the file's size now, the digest zero.
    DiskStream(StorageContext* context, String name, File&& file);

    bool Read(void* to, _dword size, _dword offset) override;
    bool Write(const void* from, _dword size, _dword offset) override;

private:
    File mFile;
};

} // namespace Vexel
