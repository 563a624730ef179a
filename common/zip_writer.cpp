/*
 * Builds a ZIP image in memory as two byte runs that grow side by side: local headers with their
 * bodies, and the matching directory records. Each successful Add appends to both, so the
 * directory already holds final offsets when Finish joins the runs and closes them with the end
 * record. Those offsets include the position given to StartAt, which therefore has to come before
 * the first Add. Finish empties the writer whether or not it succeeds.
 */
#include "common/zip_writer.h"

#include "common/memory.h"
#include "common/string_encoding.h"

#include <string>
#include <zlib.h>

namespace Vexel {

namespace {

constexpr _dword _MAX_ENTRIES = 0xFFFF;
// One below 0xFFFFFFFF, which in a 32-bit size or offset field tells readers to look for a ZIP64
// record.
constexpr _qword _MAX_IMAGE = 0xFFFFFFFE;
constexpr _dword _VERSION = 20;  // 2.0: deflate and folders
constexpr _dword _FLAG_UTF8 = 0x0800;
constexpr _dword _DOS_DATE_1980 = 0x21;  // 1980-01-01: fixed, so the same input gives the same image

// Low byte first, whatever the host's byte order: 0x0800 goes out as 00 08. Bits above the 16th
// are dropped.
void PutWord(std::vector<_byte>& out, _dword value)
{
    out.push_back(_byte(value));
    out.push_back(_byte(value >> 8));
}

void PutDoubleWord(std::vector<_byte>& out, _dword value)
{
    PutWord(out, value & 0xFFFF);
    PutWord(out, value >> 16);
}

bool Deflate(const void* data, _dword size, std::vector<_byte>& out)
{
    z_stream stream = {};
    // Negative window bits give a raw deflate stream, without the zlib header and checksum that a
    // ZIP entry must not contain.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // Room for the worst case, so the single Z_FINISH call below can reach the end of the stream.
    out.resize(deflateBound(&stream, size));
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream.avail_in = size;
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return status == Z_STREAM_END;
}

} // namespace

bool ZipWriter::Add(StringPtr name, const void* data, _dword size, bool deflate)
{
    if (name.IsEmpty() || mCount >= _MAX_ENTRIES || (data == _null && size > 0))
        return false;
    _dword nameLength = 0;
    char* narrow = StringEncoding::UnicodeToAnsi(_null, 0, name.Text(), -1, &nameLength);
    if (narrow == _null)
        return false;
    std::string utf8(narrow, nameLength);
    Free(narrow);
    if (utf8.size() > 0xFFFF)
        return false;
    bool ascii = true;
    for (char c : utf8)
        ascii = ascii && _byte(c) < 0x80;

    std::vector<_byte> packed;
    _dword method = 0;
    // A failed or unhelpful compression is no error: the entry is stored instead, also when both
    // sizes are equal.
    if (deflate && size > 0 && Deflate(data, size, packed) && packed.size() < size)
        method = 8;
    const _byte* body = method == 8 ? packed.data() : static_cast<const _byte*>(data);
    _dword bodySize = method == 8 ? _dword(packed.size()) : size;
    _qword offset = mPosition + mData.size();
    // 30, 46 and 22 are the fixed sizes of local header, directory record and end record. A first
    // entry with a 5-byte name and 10 stored bytes needs 30 + 5 + 10 + 46 + 5 + 22 = 118. Checking
    // before the first append leaves both runs untouched on refusal.
    if (offset + 30 + utf8.size() + bodySize + mDirectory.size() + 46 + utf8.size() + 22 > _MAX_IMAGE)
        return false;
    // Taken over the original bytes, also for a deflated entry.
    _dword crc = size > 0 ? _dword(crc32(crc32(0, Z_NULL, 0), static_cast<const Bytef*>(data), size)) : 0;
    _dword flags = ascii ? 0 : _FLAG_UTF8;

    PutDoubleWord(mData, 0x04034B50);
    PutWord(mData, _VERSION);
    PutWord(mData, flags);
    PutWord(mData, method);
    PutWord(mData, 0);  // time
    PutWord(mData, _DOS_DATE_1980);
    PutDoubleWord(mData, crc);
    PutDoubleWord(mData, bodySize);
    PutDoubleWord(mData, size);
    PutWord(mData, _dword(utf8.size()));
    PutWord(mData, 0);  // extra field
    mData.insert(mData.end(), utf8.begin(), utf8.end());
    if (bodySize > 0)
        mData.insert(mData.end(), body, body + bodySize);

    PutDoubleWord(mDirectory, 0x02014B50);
    // The Unix host number in the high byte makes readers take the upper half of the external
    // attributes as a file mode.
    PutWord(mDirectory, (3 << 8) | _VERSION);  // made on a Unix system
    PutWord(mDirectory, _VERSION);
    PutWord(mDirectory, flags);
    PutWord(mDirectory, method);
    PutWord(mDirectory, 0);
    PutWord(mDirectory, _DOS_DATE_1980);
    PutDoubleWord(mDirectory, crc);
    PutDoubleWord(mDirectory, bodySize);
    PutDoubleWord(mDirectory, size);
    PutWord(mDirectory, _dword(utf8.size()));
    PutWord(mDirectory, 0);  // extra field
    PutWord(mDirectory, 0);  // comment
    PutWord(mDirectory, 0);  // disk
    PutWord(mDirectory, 0);  // internal attributes
    PutDoubleWord(mDirectory, 0100644u << 16);  // external attributes: a plain file, rw-r--r--
    PutDoubleWord(mDirectory, _dword(offset));
    mDirectory.insert(mDirectory.end(), utf8.begin(), utf8.end());
    mCount++;
    return true;
}

bool ZipWriter::StartAt(_qword position)
{
    // Directory records already written keep their offsets, so the position cannot move once an
    // entry exists.
    if (mCount > 0 || position > _MAX_IMAGE)
        return false;
    mPosition = position;
    return true;
}

bool ZipWriter::Finish(ByteBuffer& image)
{
    std::vector<_byte> end;
    PutDoubleWord(end, 0x06054B50);
    PutWord(end, 0);
    PutWord(end, 0);
    PutWord(end, mCount);
    PutWord(end, mCount);
    PutDoubleWord(end, _dword(mDirectory.size()));
    PutDoubleWord(end, _dword(mPosition + mData.size()));
    PutWord(end, 0);  // comment
    bool ok = image.Allocate(0) && image.Append(mData.data(), _dword(mData.size())) &&
              image.Append(mDirectory.data(), _dword(mDirectory.size())) && image.Append(end.data(), _dword(end.size()));
    // Reached on failure too: the entries are gone then, and a retry has to add them again.
    mData.clear();
    mDirectory.clear();
    mCount = 0;
    mPosition = 0;
    if (!ok)
        image.Clear();
    return ok;
}

} // namespace Vexel
