// A writer of ZIP images (stored or deflated entries, no ZIP64) for the reader beside it: local
// headers with their data, the central directory, the end record. Names are stored as UTF-8.
#pragma once

#include "common/byte_buffer.h"
#include "common/string.h"

#include <vector>

namespace Vexel {

class ZipWriter {
public:
    // Deflated when asked and when that makes the entry smaller, else stored. False when the image
    // would outgrow the format (65535 entries, 4 GiB) or the name is empty.
    bool Add(StringPtr name, const void* data, _dword size, bool deflate = true);
    // The image goes after position bytes of another file (a program): its offsets then count from
    // that file's start, as zip -A stores them, so ZIP tools read it without complaint. Before the
    // first Add; false after it, or beyond the format's 4 GiB.
    bool StartAt(_qword position);
    // The finished image; the writer starts over empty.
    bool Finish(ByteBuffer& image);
    _dword EntryCount() const { return mCount; }

private:
    std::vector<_byte> mData;       // local headers and entry data
    std::vector<_byte> mDirectory;  // central directory records
    _dword mCount = 0;
    _qword mPosition = 0;
};

} // namespace Vexel
