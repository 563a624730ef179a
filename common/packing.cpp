// The only file that talks to zlib and liblzma.
//
// Container layout (little-endian):
//   0  8  the first 8 bytes of the signature
//   8  8  deflate: signature bytes 8-15; LZMA: the 5 property bytes and 3 zeros (byte 15 = 0)
//   16 4  unpacked size
//   20    zlib stream (with header and checksum), or raw LZMA1 stream (end marker optional)
#include "common/packing.h"

#include "common/assert.h"
#include "common/byte_order.h"
#include "common/format_constants.h"
#include "common/log.h"
#include "common/memory.h"

#include <lzma.h>
#include <zlib.h>

#include <cstring>

namespace Vexel {

namespace {

constexpr _dword _STREAM_BLOCK = 65536;
// The dictionary and encoder parameters every packer of the engine uses (LZMA SDK level 9, fb 32).
constexpr _dword _LZMA_DICTIONARY = 0x1000000;
constexpr _dword _LZMA_NICE_LENGTH = 32;
// The LZMA SDK's largest preset dictionary (level 9 there); ours is 16 MiB. A stream that refers
// further back fails as corrupt instead of costing gigabytes.
constexpr _dword _MAX_LZMA_DICTIONARY = 0x4000000;

// The LZMA decoder's memory comes from the engine's heap allocator, which refuses absurd sizes a
// hostile header may ask for. The encoder's sizes are fixed by our own parameters, so it keeps
// liblzma's default: its zeroed tables then come from calloc, which skips a 30 MiB clear per call.
void* LzmaAlloc(void*, std::size_t count, std::size_t size)
{
    if (size != 0 && count > _MAX_ALLOCATION / size)
        return _null;
    std::size_t bytes = count * size;
    return Allocate(bytes != 0 ? bytes : 1);
}

void LzmaFree(void*, void* pointer)
{
    Free(pointer);
}

const lzma_allocator sLzmaAllocator = {LzmaAlloc, LzmaFree, _null};

// One decoding run of either method, fed and drained in pieces.
class Decoder {
public:
    enum Status { _NEED_MORE, _DONE, _FAILED };

    explicit Decoder(_dword method) : mMethod(method) {}
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder()
    {
        if (mStarted && mMethod == _PACK_DEFLATE)
            inflateEnd(&mZip);
        else if (mStarted)
            lzma_end(&mLzma);
    }

    // The LZMA method needs its property bytes and the exact unpacked size.
    bool Start(const _byte* lzmaProperties, _qword unpackedSize)
    {
        if (mMethod == _PACK_DEFLATE) {
            mError = inflateInit(&mZip);
            mStarted = mError == Z_OK;
            return mStarted;
        }
        lzma_options_lzma options{};
        _dword code = lzmaProperties[0];
        if (code >= 9 * 5 * 5) {
            mError = LZMA_OPTIONS_ERROR;
            return false;
        }
        options.lc = code % 9;
        options.lp = (code / 9) % 5;
        options.pb = code / 45;
        // liblzma allocates the whole dictionary up front, so a hostile header must not choose
        // its size: it never needs to exceed the output, nor the largest any LZMA packer uses.
        _qword dictionary = ReadLittle32(lzmaProperties + 1);
        if (dictionary > unpackedSize)
            dictionary = unpackedSize;
        if (dictionary > _MAX_LZMA_DICTIONARY)
            dictionary = _MAX_LZMA_DICTIONARY;
        options.dict_size = dictionary < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : _dword(dictionary);
        options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        options.ext_size_low = _dword(unpackedSize);
        options.ext_size_high = _dword(unpackedSize >> 32);
        lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, _null}};
        mLzma.allocator = &sLzmaAllocator;
        lzma_ret result = lzma_raw_decoder(&mLzma, filters);
        mStarted = result == LZMA_OK;
        mError = result;
        return mStarted;
    }

    // Decodes what the input and the room allow, advancing both. inputEnded: no more input will
    // come, so a decoder that can make no progress with room to spare has met a truncated stream.
    Status Run(const _byte*& in, std::size_t& inAvailable, _byte*& out, std::size_t& outAvailable, bool inputEnded)
    {
        std::size_t inBefore = inAvailable, outBefore = outAvailable;
        bool stalled;
        if (mMethod == _PACK_DEFLATE) {
            mZip.next_in = const_cast<_byte*>(in);
            mZip.avail_in = uInt(inAvailable);
            mZip.next_out = out != _null ? out : &mNoRoom;  // zlib refuses a null output even when empty
            mZip.avail_out = uInt(outAvailable);
            int result = inflate(&mZip, Z_NO_FLUSH);
            Advance(in, inAvailable, mZip.avail_in, out, outAvailable, mZip.avail_out);
            if (result == Z_STREAM_END)
                return _DONE;
            if (result != Z_OK && result != Z_BUF_ERROR)
                return Fail(result == Z_NEED_DICT ? Z_DATA_ERROR : result);
            stalled = inAvailable == inBefore && outAvailable == outBefore;
            if (stalled && outAvailable > 0 && inputEnded)
                return Fail(Z_BUF_ERROR);
            return _NEED_MORE;
        }
        mLzma.next_in = in;
        mLzma.avail_in = inAvailable;
        mLzma.next_out = out;
        mLzma.avail_out = outAvailable;
        lzma_ret result = lzma_code(&mLzma, inputEnded ? LZMA_FINISH : LZMA_RUN);
        Advance(in, inAvailable, mLzma.avail_in, out, outAvailable, mLzma.avail_out);
        if (result == LZMA_STREAM_END)
            return _DONE;
        if (result != LZMA_OK && !(result == LZMA_BUF_ERROR && outAvailable == 0))
            return Fail(result);
        stalled = inAvailable == inBefore && outAvailable == outBefore;
        if (stalled && outAvailable > 0 && inputEnded)
            return Fail(LZMA_BUF_ERROR);
        return _NEED_MORE;
    }

    // The library's code for the failure ("out of room" when the output had no space left).
    int Error() const { return mError; }
    int RoomError() const { return mMethod == _PACK_DEFLATE ? Z_BUF_ERROR : LZMA_BUF_ERROR; }

private:
    template <typename A>
    static void Advance(const _byte*& in, std::size_t& inAvailable, A inLeft, _byte*& out, std::size_t& outAvailable,
        A outLeft)
    {
        in += inAvailable - inLeft;
        inAvailable = inLeft;
        out += outAvailable - outLeft;
        outAvailable = outLeft;
    }

    Status Fail(int error)
    {
        mError = error;
        return _FAILED;
    }

    _dword mMethod;
    bool mStarted = false;
    int mError = 0;
    _byte mNoRoom = 0;
    z_stream mZip{};
    lzma_stream mLzma = LZMA_STREAM_INIT;
};

void LogEncodeError(_dword method, int code)
{
    if (method == _PACK_DEFLATE)
        WarningLog(u"[FG] Compress(Zip) Error Code : %d", code);
    else
        WarningLog(u"[FG] Compress(7z) Error Code : %d", code);
}

int MemoryError(_dword method)
{
    return method == _PACK_DEFLATE ? Z_MEM_ERROR : int(LZMA_MEM_ERROR);
}

void LogDecodeError(_dword method, int code)
{
    if (method == _PACK_DEFLATE)
        WarningLog(u"[FG] Decompress(Zip) Error Code : %d", code);
    else
        WarningLog(u"[FG] Decompress(7z) Error Code : %d", code);
}

// Decodes the whole input into out. When growable is set, out starts small and grows (up to
// limit bytes) as output arrives, so a header claiming a huge size costs only what the stream
// really produces. Returns the bytes produced, or -1 after logging.
std::int64_t DecodeWhole(_dword method, const _byte* lzmaProperties, _qword unpackedSize, const _byte* in,
    std::size_t inSize, ByteBuffer& out, _dword limit, bool growable)
{
    Decoder decoder(method);
    if (!decoder.Start(lzmaProperties, unpackedSize)) {
        LogDecodeError(method, decoder.Error());
        return -1;
    }
    std::size_t produced = 0;
    for (;;) {
        _byte* at = out.Data() + produced;
        std::size_t room = out.Size() - produced;
        std::size_t before = room;
        Decoder::Status status = decoder.Run(in, inSize, at, room, true);
        produced += before - room;
        if (status == Decoder::_DONE)
            return std::int64_t(produced);
        if (status == Decoder::_FAILED) {
            LogDecodeError(method, decoder.Error());
            return -1;
        }
        if (room > 0)
            continue;
        if (growable && out.Size() < limit) {
            _dword grown = out.Size() > limit / 2 ? limit : out.Size() * 2;
            if (!out.Resize(grown)) {
                LogDecodeError(method, MemoryError(method));
                return -1;
            }
        } else if (before == 0) {
            // Still not finished after a call without room: the stream needs more than the limit.
            LogDecodeError(method, decoder.RoomError());
            return -1;
        }
    }
}

bool PackDeflate(const void* data, _dword size, void* out, _dword& outSize)
{
    uLongf length = outSize;
    int result = compress(static_cast<Bytef*>(out), &length, static_cast<const Bytef*>(data), size);
    if (result != Z_OK) {
        LogEncodeError(_PACK_DEFLATE, result);
        return false;
    }
    outSize = _dword(length);
    return true;
}

bool PackLzma(const void* data, _dword size, void* out, _dword& outSize, _byte* lzmaProperties)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 9);
    options.dict_size = _LZMA_DICTIONARY;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    options.nice_len = _LZMA_NICE_LENGTH;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, _null}};

    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_ret result = lzma_raw_encoder(&stream, filters);
    if (result == LZMA_OK) {
        stream.next_in = static_cast<const _byte*>(data);
        stream.avail_in = size;
        stream.next_out = static_cast<_byte*>(out);
        stream.avail_out = outSize;
        do
            result = lzma_code(&stream, LZMA_FINISH);
        while (result == LZMA_OK && stream.avail_out > 0);
        if (result == LZMA_OK)
            result = LZMA_BUF_ERROR;  // out of room before the stream ended
    }
    _dword written = _dword(stream.total_out);
    lzma_end(&stream);
    if (result != LZMA_STREAM_END) {
        LogEncodeError(_PACK_LZMA, int(result));
        return false;
    }
    lzmaProperties[0] = _byte((options.pb * 5 + options.lp) * 9 + options.lc);
    WriteLittle32(lzmaProperties + 1, options.dict_size);
    outSize = written;
    return true;
}

// Reads exactly size bytes unless the input ends first; false on a read failure.
bool ReadFully(PackedReadFunction readfunc, void* readdata, _byte* buffer, _dword size, _dword& total)
{
    total = 0;
    while (total < size) {
        _dword got = 0;
        if (!readfunc(readdata, buffer + total, size - total, got))
            return false;
        if (got == 0)
            break;
        total += got;
    }
    return true;
}

} // namespace

bool Pack(const void* data, _dword size, void* out, _dword& outSize, _byte* lzmaProperties, _dword method)
{
    if (method == _PACK_DEFLATE)
        return PackDeflate(data, size, out, outSize);
    if (method == _PACK_LZMA && VEXEL_CHECK(lzmaProperties != _null))
        return PackLzma(data, size, out, outSize, lzmaProperties);
    return false;
}

bool Unpack(void* out, _dword& outSize, const void* packed, _dword packedSize, const _byte* lzmaProperties,
    _dword method)
{
    if (method != _PACK_DEFLATE && !(method == _PACK_LZMA && VEXEL_CHECK(lzmaProperties != _null)))
        return false;
    ByteBuffer target;
    target.Assign(out, outSize, false);
    std::int64_t produced = DecodeWhole(method, lzmaProperties, outSize, static_cast<const _byte*>(packed),
        packedSize, target, outSize, false);
    if (produced < 0)
        return false;
    outSize = _dword(produced);
    return true;
}

bool IsPacked(const void* data, _dword size)
{
    return data != _null && size >= _PACKED_HEADER_SIZE
        && std::memcmp(data, _PACKED_SIGNATURE, _PACKED_SIGNATURE_TEST) == 0;
}

bool PackBuffer(ByteBuffer& buffer, _dword method)
{
    return IsPacked(buffer.Data(), buffer.Size()) || PackBufferAlways(buffer, method);
}

bool PackBufferAlways(ByteBuffer& buffer, _dword method)
{
    if (method != _PACK_DEFLATE && method != _PACK_LZMA)
        return false;
    _qword capacity = _qword(buffer.Size()) + buffer.Size() / 3 + 128;
    if (capacity + _PACKED_HEADER_SIZE > _MAX_ALLOCATION) {
        LogEncodeError(method, MemoryError(method));
        return false;
    }
    ByteBuffer out;
    if (!out.Allocate(_dword(capacity) + _PACKED_HEADER_SIZE))
        return false;
    _byte* header = out.Data();
    _dword packedSize = _dword(capacity);
    if (!Pack(buffer.Data(), buffer.Size(), header + _PACKED_HEADER_SIZE, packedSize, header + 8, method))
        return false;
    std::memcpy(header, _PACKED_SIGNATURE, method == _PACK_LZMA ? 8 : 16);
    if (method == _PACK_LZMA)
        std::memset(header + 8 + _LZMA_PROPERTIES_SIZE, 0, 3);
    WriteLittle32(header + _PACKED_SIZE_OFFSET, buffer.Size());
    if (!out.Resize(_PACKED_HEADER_SIZE + packedSize))
        return false;
    out.SetName(buffer.Name());
    buffer = std::move(out);
    return true;
}

bool UnpackBuffer(ByteBuffer& buffer)
{
    if (!IsPacked(buffer.Data(), buffer.Size()))
        return true;
    const _byte* header = buffer.Data();
    _dword size = ReadLittle32(header + _PACKED_SIZE_OFFSET);
    _dword method = header[15] == 0 ? _PACK_LZMA : _PACK_DEFLATE;
    if (size > _MAX_ALLOCATION) {
        LogDecodeError(method, MemoryError(method));
        return false;
    }
    _dword packedSize = buffer.Size() - _PACKED_HEADER_SIZE;
    // Start near what the input could plausibly expand to and grow only as output arrives.
    _qword guess = _qword(packedSize) * 8 + _STREAM_BLOCK;
    ByteBuffer out;
    if (!out.Allocate(guess < size ? _dword(guess) : size)) {
        LogDecodeError(method, MemoryError(method));
        return false;
    }
    std::int64_t produced =
        DecodeWhole(method, header + 8, size, header + _PACKED_HEADER_SIZE, packedSize, out, size, size > 0);
    // The stream must give exactly the size the header states (an empty one included): anything
    // else is a damaged file, not data to guess at.
    if (produced < 0 || _dword(produced) != size) {
        if (produced >= 0)
            WarningLog(u"[FG] Unpacked %u bytes where the header says %u", _dword(produced), size);
        return false;
    }
    if (_dword(produced) != out.Size() && !out.Resize(_dword(produced)))
        return false;
    out.SetName(buffer.Name());
    buffer = std::move(out);
    return true;
}

bool UnpackStream(PackedReadFunction readfunc, void* readdata, PackedWriteFunction writefunc, void* writedata)
{
    bool valid = VEXEL_CHECK(readfunc != _null);
    valid = VEXEL_CHECK(readdata != _null) && valid;
    valid = VEXEL_CHECK(writefunc != _null) && valid;
    valid = VEXEL_CHECK(writedata != _null) && valid;
    if (!valid)
        return false;

    _byte header[_PACKED_HEADER_SIZE];
    _dword got = 0;
    if (!ReadFully(readfunc, readdata, header, _PACKED_HEADER_SIZE, got) || got < _PACKED_HEADER_SIZE)
        return false;
    _dword method = header[15] == 0 ? _PACK_LZMA : _PACK_DEFLATE;
    _dword declared = ReadLittle32(header + _PACKED_SIZE_OFFSET);
    _qword total = 0;
    Decoder decoder(method);
    if (!decoder.Start(header + 8, declared)) {
        LogDecodeError(method, decoder.Error());
        return false;
    }

    ByteBuffer blocks;
    if (!blocks.Allocate(2 * _STREAM_BLOCK))
        return false;
    _byte* input = blocks.Data();
    _byte* output = input + _STREAM_BLOCK;
    const _byte* in = input;
    std::size_t inAvailable = 0;
    bool inputEnded = false;
    for (;;) {
        if (inAvailable == 0 && !inputEnded) {
            _dword read = 0;
            if (!ReadFully(readfunc, readdata, input, _STREAM_BLOCK, read))
                return false;
            inputEnded = read < _STREAM_BLOCK;
            in = input;
            inAvailable = read;
        }
        _byte* out = output;
        std::size_t room = _STREAM_BLOCK;
        Decoder::Status status = decoder.Run(in, inAvailable, out, room, inputEnded);
        _dword produced = _dword(_STREAM_BLOCK - room);
        if (produced > 0 && !writefunc(writedata, output, produced))
            return false;
        total += produced;
        if (status == Decoder::_DONE && total != declared)
            WarningLog(u"[FG] Unpacked %llu bytes where the header says %u", (unsigned long long)total, declared);
        if (status == Decoder::_DONE)
            return total == declared;
        if (status == Decoder::_FAILED) {
            LogDecodeError(method, decoder.Error());
            return false;
        }
    }
}

} // namespace Vexel
