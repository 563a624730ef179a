// A reader of ZIP images: the central directory, stored and deflated entries, CRC-32 checks.
//
// Layout: local headers with their data, then the central directory (one record per entry:
// sizes, CRC, method, name, the offset of its local header), then the end-of-central-directory
// record, which must end the source. The image may sit at the end of another file (a program
// with resources appended): offsets count from the image's first byte, which is worked out from
// where the central directory ends; offsets may count from the image's start or, as zip -A and
// self-extracting archives store them, from the file's. ZIP64 records are read (values beyond
// 32 bits refused); encryption and multi-disk images are refused.
//
// The bytes are hostile: every count, offset and size is checked against the source before it is
// used, and nothing is allocated beyond what the source's size can justify.
#pragma once

#include "common/byte_buffer.h"
#include "common/string.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Vexel {

struct ZipEntry {
    String mName;  // as stored, "/" between directories
    _dword mMethod = 0;  // 0 stored, 8 deflated; others cannot be extracted
    _dword mFlags = 0;
    _dword mCRC = 0;
    _dword mPackedSize = 0;
    _dword mSize = 0;
    _dword mHeaderOffset = 0;  // of the local header, from the image start
};

class ZipReader {
public:
    // Reads exactly size bytes at offset of the source; false when it cannot.
    using ReadFunction = bool (*)(void* context, _qword offset, void* buffer, _dword size);

    static constexpr _dword _METHOD_STORED = 0;
    static constexpr _dword _METHOD_DEFLATED = 8;
    // The largest central directory accepted (a directory this large holds about a million names).
    static constexpr _dword _MAX_DIRECTORY = 64 * 1024 * 1024;
    // How far from the source's end Open reads to find the end record (it and a longest comment).
    static constexpr _dword _END_SEARCH = 22 + 0xFFFF;

    // Reads the central directory of the image that ends the source; false when there is none or
    // it is malformed. The context must stay valid while the reader is used.
    bool Open(ReadFunction read, void* context, _qword sourceSize);
    // The same over bytes in memory; the buffer must outlive the reader.
    bool Open(const ByteBuffer& buffer);
    void Close();

    bool IsOpen() const { return mRead != _null; }
    // Where the image starts in the source (its first entry; 0 for a plain ZIP file): the bytes
    // before it belong to the file the image was appended to.
    _qword ImageStart() const { return mImageStart; }
    _dword EntryCount() const { return _dword(mEntries.size()); }
    const ZipEntry& Entry(_dword index) const { return mEntries[index]; }
    // The entry with this name, ignoring ASCII case and taking "\" for "/"; -1 when there is none.
    int Find(StringPtr name) const;
    // The entry's bytes, inflated and CRC-checked, into an owned buffer named after the entry.
    bool Extract(_dword index, ByteBuffer& out) const;

private:
    bool ReadDirectory(const std::vector<_byte>& directory, _dword count);
    static bool ReadZip64Values(const _byte* extra, _dword length, ZipEntry& entry);

    ReadFunction mRead = _null;
    void* mContext = _null;
    _qword mBase = 0;             // where the stored offsets count from
    _qword mImageStart = 0;
    _qword mDirectoryOffset = 0;  // from mBase; entry data lies before it
    std::vector<ZipEntry> mEntries;
    std::unordered_map<std::u16string, int> mIndex;
};

} // namespace Vexel
