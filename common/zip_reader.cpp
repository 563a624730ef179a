#include "common/zip_reader.h"

#include "common/byte_order.h"
#include "common/memory.h"
#include "common/string_encoding.h"

#include <zlib.h>

namespace Vexel {

namespace {

constexpr _dword _END_SIGNATURE = 0x06054B50;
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
    mImageStart = mDirectoryOffset = 0;
    mEntries.clear();
    mIndex.clear();
}

bool ZipReader::Open(ReadFunction read, void* context, _qword sourceSize)
{
    Close();
    if (read == _null || sourceSize < _END_SIZE)
        return false;
    // The end record is the last thing in the source: its comment runs exactly to the end.
    _dword tailSize = _dword(sourceSize < _END_SIZE + _MAX_COMMENT ? sourceSize : _END_SIZE + _MAX_COMMENT);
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
    _dword disk = ReadLittle16(end + 4), directoryDisk = ReadLittle16(end + 6);
    _dword diskEntries = ReadLittle16(end + 8), count = ReadLittle16(end + 10);
    _dword directorySize = ReadLittle32(end + 12), directoryOffset = ReadLittle32(end + 16);
    if (disk != 0 || directoryDisk != 0 || diskEntries != count)
        return false;
    // The central directory ends where the end record begins; what precedes the image's own
    // offset 0 belongs to the file the image was appended to.
    if (directorySize > endOffset || directoryOffset > endOffset - directorySize)
        return false;
    if (directorySize > _MAX_DIRECTORY || _qword(count) * _ENTRY_SIZE > directorySize)
        return false;
    _qword imageStart = endOffset - directorySize - directoryOffset;
    std::vector<_byte> directory(directorySize);
    if (directorySize > 0 && !read(context, imageStart + directoryOffset, directory.data(), directorySize))
        return false;
    mRead = read;
    mContext = context;
    mImageStart = imageStart;
    mDirectoryOffset = directoryOffset;
    if (!ReadDirectory(directory, count)) {
        Close();
        return false;
    }
    return true;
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
        // 0xFFFFFFFF marks ZIP64 values, which this reader does not take.
        if (entry.mPackedSize == 0xFFFFFFFF || entry.mSize == 0xFFFFFFFF || entry.mHeaderOffset == 0xFFFFFFFF)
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
    if (!mRead(mContext, mImageStart + entry.mHeaderOffset, local, _LOCAL_SIZE) || ReadLittle32(local) != _LOCAL_SIGNATURE)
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
        ok = entry.mSize == 0 || mRead(mContext, mImageStart + dataOffset, out.Data(), entry.mSize);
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
                if (piece == 0 || !mRead(mContext, mImageStart + dataOffset + consumed, block.data(), piece)) {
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
