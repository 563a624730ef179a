#include "common/zip_reader.h"

#include "common/byte_order.h"
#include "common/memory.h"
#include "common/string_encoding.h"

#include <zlib.h>

namespace Vexel {

namespace {

constexpr _dword _END_SIGNATURE = 0x06054B50;
constexpr _dword _END64_SIGNATURE = 0x06064B50;
constexpr _dword _LOCATOR64_SIGNATURE = 0x07064B50;
constexpr _dword _END64_SIZE = 56;
constexpr _dword _LOCATOR64_SIZE = 20;
constexpr _dword _EXTRA_ZIP64 = 0x0001;
constexpr _dword _ENTRY_SIGNATURE = 0x02014B50;
constexpr _dword _LOCAL_SIGNATURE = 0x04034B50;
constexpr _dword _END_SIZE = 22;
constexpr _dword _ENTRY_SIZE = 46;
constexpr _dword _LOCAL_SIZE = 30;
constexpr _dword _MAX_COMMENT = 0xFFFF;
constexpr _dword _FLAG_ENCRYPTED = 0x0001;
// Deflate cannot expand data by more than about 1032 to 1, so a larger claim is a lie.
constexpr _qword _MAX_DEFLATE_RATIO = 1032;
constexpr _dword _BLOCK = 65536;

// The lookup key of a name: ASCII letters folded, "\" as "/".
std::u16string NameKey(StringPtr name)
{
    std::u16string key(name.View());
    for (char16_t& c : key)
        c = c == u'\\' ? u'/' : FoldCase(c);
    return key;
}

// Names without the UTF-8 flag are in the DOS code page; the ASCII part, which is all that
// resource names use, reads the same either way, so both are taken as UTF-8.
String DecodeName(const _byte* bytes, _dword length)
{
    if (length == 0)
        return String();
    _dword units = 0;
    char16_t* wide = StringEncoding::AnsiToUnicode(_null, 0, reinterpret_cast<const char*>(bytes), int(length), &units);
    if (wide == _null)
        return String();
    String name(wide, int(units));
    Free(wide);
    return name;
}

bool ReadMemory(void* context, _qword offset, void* buffer, _dword size)
{
    const ByteBuffer* source = static_cast<const ByteBuffer*>(context);
    if (offset > source->Size() || size > source->Size() - offset)
        return false;
    CopyBytes(buffer, source->Data() + offset, size);
    return true;
}

} // namespace

bool ZipReader::Open(const ByteBuffer& buffer)
{
    return Open(ReadMemory, const_cast<ByteBuffer*>(&buffer), buffer.Size());
}

void ZipReader::Close()
{
    mRead = _null;
    mContext = _null;
    mBase = mImageStart = mDirectoryOffset = 0;
    mEntries.clear();
    mIndex.clear();
}

bool ZipReader::Open(ReadFunction read, void* context, _qword sourceSize)
{
    Close();
    if (read == _null || sourceSize < _END_SIZE)
        return false;
    // The end record is the last thing in the source: its comment runs exactly to the end.
    static_assert(_END_SEARCH == _END_SIZE + _MAX_COMMENT);
    _dword tailSize = _dword(sourceSize < _END_SEARCH ? sourceSize : _END_SEARCH);
    std::vector<_byte> tail(tailSize);
    if (!read(context, sourceSize - tailSize, tail.data(), tailSize))
        return false;
    const _byte* end = _null;
    for (_dword at = tailSize - _END_SIZE + 1; at-- > 0;) {
        if (ReadLittle32(&tail[at]) == _END_SIGNATURE && at + _END_SIZE + ReadLittle16(&tail[at + 20]) == tailSize) {
            end = &tail[at];
            break;
        }
    }
    if (end == _null)
        return false;
    _qword endOffset = sourceSize - tailSize + _qword(end - tail.data());
    _qword disk = ReadLittle16(end + 4), directoryDisk = ReadLittle16(end + 6);
    _qword diskEntries = ReadLittle16(end + 8), count = ReadLittle16(end + 10);
    _qword directorySize = ReadLittle32(end + 12), directoryOffset = ReadLittle32(end + 16);
    // A ZIP64 image (zip -fz, or a writer that streams) keeps the real values in the ZIP64 end
    // record just before its locator, which precedes the end record.
    _byte locator[_LOCATOR64_SIZE];
    if (endOffset >= _LOCATOR64_SIZE + _END64_SIZE &&
        read(context, endOffset - _LOCATOR64_SIZE, locator, _LOCATOR64_SIZE) &&
        ReadLittle32(locator) == _LOCATOR64_SIGNATURE) {
        _byte record[_END64_SIZE];
        endOffset -= _LOCATOR64_SIZE + _END64_SIZE;
        if (!read(context, endOffset, record, _END64_SIZE) || ReadLittle32(record) != _END64_SIGNATURE)
            return false;
        disk = ReadLittle32(record + 16);
        directoryDisk = ReadLittle32(record + 20);
        diskEntries = ReadLittle64(record + 24);
        count = ReadLittle64(record + 32);
        directorySize = ReadLittle64(record + 40);
        directoryOffset = ReadLittle64(record + 48);
    }
    if (disk != 0 || directoryDisk != 0 || diskEntries != count)
        return false;
    // The central directory ends where the end record begins. Offsets count from the image's own
    // first byte, or (zip -A, self-extracting archives) from the file's: what lies before the
    // point they count from belongs to the file the image was appended to.
    if (directorySize > endOffset || directoryOffset > endOffset - directorySize)
        return false;
    if (directorySize > _MAX_DIRECTORY || count * _ENTRY_SIZE > directorySize)
        return false;
    _qword base = endOffset - directorySize - directoryOffset;
    std::vector<_byte> directory(directorySize);
    if (directorySize > 0 && !read(context, base + directoryOffset, directory.data(), _dword(directorySize)))
        return false;
    mRead = read;
    mContext = context;
    mBase = base;
    mDirectoryOffset = directoryOffset;
    if (!ReadDirectory(directory, _dword(count))) {
        Close();
        return false;
    }
    _qword first = directoryOffset;
    for (const ZipEntry& entry : mEntries)
        first = entry.mHeaderOffset < first ? entry.mHeaderOffset : first;
    mImageStart = base + first;
    return true;
}

// A value of 0xFFFFFFFF stands in for one in the ZIP64 extra field, which holds the stood-in
// values in this order as 64-bit numbers. Resources are read whole into memory, so a value that
// needs more than 32 bits is refused rather than cut.
bool ZipReader::ReadZip64Values(const _byte* extra, _dword length, ZipEntry& entry)
{
    _dword* fields[] = {&entry.mSize, &entry.mPackedSize, &entry.mHeaderOffset};
    bool wanted = false;
    for (_dword* field : fields)
        wanted |= *field == 0xFFFFFFFF;
    if (!wanted)
        return true;
    for (_dword at = 0; at + 4 <= length;) {
        _dword id = ReadLittle16(extra + at), size = ReadLittle16(extra + at + 2);
        if (at + 4 + size > length)
            return false;
        if (id == _EXTRA_ZIP64) {
            _dword used = 0;
            for (_dword* field : fields) {
                if (*field != 0xFFFFFFFF)
                    continue;
                if (used + 8 > size)
                    return false;
                _qword value = ReadLittle64(extra + at + 4 + used);
                if (value >= 0xFFFFFFFF)
                    return false;
                *field = _dword(value);
                used += 8;
            }
            return true;
        }
        at += 4 + size;
    }
    return false;
}

bool ZipReader::ReadDirectory(const std::vector<_byte>& directory, _dword count)
{
    mEntries.reserve(count);
    std::size_t at = 0;
    for (_dword i = 0; i < count; i++) {
        if (directory.size() - at < _ENTRY_SIZE)
            return false;
        const _byte* record = &directory[at];
        if (ReadLittle32(record) != _ENTRY_SIGNATURE)
            return false;
        _dword nameLength = ReadLittle16(record + 28), extraLength = ReadLittle16(record + 30), commentLength = ReadLittle16(record + 32);
        std::size_t recordSize = std::size_t(_ENTRY_SIZE) + nameLength + extraLength + commentLength;
        if (directory.size() - at < recordSize)
            return false;
        ZipEntry entry;
        entry.mFlags = ReadLittle16(record + 8);
        entry.mMethod = ReadLittle16(record + 10);
        entry.mCRC = ReadLittle32(record + 16);
        entry.mPackedSize = ReadLittle32(record + 20);
        entry.mSize = ReadLittle32(record + 24);
        entry.mHeaderOffset = ReadLittle32(record + 42);
        if (!ReadZip64Values(record + _ENTRY_SIZE + nameLength, extraLength, entry))
            return false;
        if (entry.mHeaderOffset >= mDirectoryOffset)
            return false;
        entry.mName = DecodeName(record + _ENTRY_SIZE, nameLength);
        // The first of two equal names wins, as it does for a linear search.
        mIndex.emplace(NameKey(entry.mName), int(mEntries.size()));
        mEntries.push_back(std::move(entry));
        at += recordSize;
    }
    return true;
}

int ZipReader::Find(StringPtr name) const
{
    auto found = mIndex.find(NameKey(name));
    return found != mIndex.end() ? found->second : -1;
}

bool ZipReader::Extract(_dword index, ByteBuffer& out) const
{
    out.Clear();
    if (mRead == _null || index >= mEntries.size())
        return false;
    const ZipEntry& entry = mEntries[index];
    if ((entry.mFlags & _FLAG_ENCRYPTED) != 0)
        return false;
    if (entry.mMethod == _METHOD_STORED ? entry.mPackedSize != entry.mSize : entry.mMethod != _METHOD_DEFLATED)
        return false;
    if (entry.mMethod == _METHOD_DEFLATED && entry.mSize > _qword(entry.mPackedSize) * _MAX_DEFLATE_RATIO + 16)
        return false;
    _byte local[_LOCAL_SIZE];
    if (!mRead(mContext, mBase + entry.mHeaderOffset, local, _LOCAL_SIZE) || ReadLittle32(local) != _LOCAL_SIGNATURE)
        return false;
    // The data follows the local header's own name and extra field and ends before the directory.
    _qword dataOffset = _qword(entry.mHeaderOffset) + _LOCAL_SIZE + ReadLittle16(local + 26) + ReadLittle16(local + 28);
    if (dataOffset > mDirectoryOffset || entry.mPackedSize > mDirectoryOffset - dataOffset)
        return false;
    if (!out.Allocate(entry.mSize))
        return false;

    _dword crc = _dword(crc32(0, Z_NULL, 0));
    bool ok = true;
    if (entry.mMethod == _METHOD_STORED) {
        ok = entry.mSize == 0 || mRead(mContext, mBase + dataOffset, out.Data(), entry.mSize);
    } else {
        z_stream stream = {};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            out.Clear();
            return false;
        }
        std::vector<_byte> block(entry.mPackedSize < _BLOCK ? entry.mPackedSize : _BLOCK);
        stream.next_out = out.Data();
        stream.avail_out = entry.mSize;
        _dword consumed = 0;
        int status = Z_OK;
        // An empty entry still has its end-of-stream block, and inflate wants somewhere to point.
        _byte spare;
        if (stream.next_out == _null)
            stream.next_out = &spare;
        while (ok && status != Z_STREAM_END) {
            if (stream.avail_in == 0) {
                _dword piece = entry.mPackedSize - consumed < _BLOCK ? entry.mPackedSize - consumed : _BLOCK;
                if (piece == 0 || !mRead(mContext, mBase + dataOffset + consumed, block.data(), piece)) {
                    ok = false;
                    break;
                }
                consumed += piece;
                stream.next_in = block.data();
                stream.avail_in = piece;
            }
            status = inflate(&stream, Z_NO_FLUSH);
            ok = status == Z_OK || status == Z_STREAM_END;
            // Output full but the stream goes on: the entry is larger than it claims.
            if (ok && status == Z_OK && stream.avail_out == 0 && stream.avail_in != 0)
                ok = false;
        }
        ok = ok && stream.total_out == entry.mSize;
        inflateEnd(&stream);
    }
    if (ok && entry.mSize > 0)
        crc = _dword(crc32(crc, out.Data(), entry.mSize));
    if (!ok || crc != entry.mCRC) {
        out.Clear();
        return false;
    }
    out.SetName(entry.mName);
    return true;
}

} // namespace Vexel
