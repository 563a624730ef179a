#include "common/packing.h"

#include "common/format_constants.h"
#include "support/consistency_reports.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>

using namespace Vexel;
using VexelTest::LogCapture;

namespace {

// Each line carries the current length modulo 977, so the text is repetitive without being one
// repeated block. The loop overshoots by part of a line and resize cuts it to the exact size.
std::string Compressible(std::size_t size)
{
    std::string text;
    while (text.size() < size)
        text += "The quick brown fox jumps over the lazy dog " + std::to_string(text.size() % 977) + "\n";
    text.resize(size);
    return text;
}

std::string RandomBytes(std::size_t size)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. Random bytes
    // hardly compress, which the tests use to get packed data about as large as its input.
    std::mt19937 random(1234);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

std::string Bytes(const ByteBuffer& buffer)
{
    // The explicit length keeps zero bytes, which packed data may contain anywhere. The result is
    // a copy, so it can serve as the expected value after the buffer has changed.
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

ByteBuffer BufferOf(const std::string& bytes)
{
    ByteBuffer buffer;
    buffer.Assign(bytes.data(), _dword(bytes.size()));
    return buffer;
}

// A container around a stream made here, with any header size and method area.
std::string Container(const std::string& stream, _dword unpackedSize, const _byte* lzmaProperties = nullptr)
{
    std::string out(reinterpret_cast<const char*>(_PACKED_SIGNATURE), 16);
    if (lzmaProperties != nullptr) {
        // The five property bytes go to offsets 8 to 12 and three zeros to 13 to 15, so the
        // signature area stays 16 bytes long and the size still starts at offset 16.
        out.replace(8, 5, reinterpret_cast<const char*>(lzmaProperties), 5);
        out.replace(13, 3, 3, '\0');
    }
    // Low byte first: 10000 is 0x2710 and becomes 10 27 00 00 in hex.
    for (int i = 0; i < 4; i++)
        out += char(unpackedSize >> (8 * i));
    return out + stream;
}

std::string ZlibStream(const std::string& data)
{
    // compressBound gives the worst-case size, so compress cannot run out of room. It takes length
    // as the capitalised room in out and replaces it with the bytes written, to which the string
    // is then cut.
    uLongf length = compressBound(uLong(data.size()));
    std::string out(length, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()), data.size());
    out.resize(length);
    return out;
}

// Source for UnpackStream, which gets Read as a plain function and the object as its self pointer.
// mAt keeps the position between calls, so a reader that was used once does not start again.
struct MemoryReader {
    std::string mData;
    std::size_t mAt = 0;
    std::size_t mPiece = 1000;  // hands out uneven pieces, as a file or socket may
    // Makes the end of the data an error of the source instead of a successful read of zero bytes.
    bool mFailAtEnd = false;

    static bool Read(void* self, void* buffer, _dword size, _dword& bytesRead)
    {
        auto* reader = static_cast<MemoryReader*>(self);
        if (reader->mFailAtEnd && reader->mAt == reader->mData.size())
            return false;
        // The smallest of the request, the piece size and what is left. With 2500 bytes, pieces of
        // 1000 and large requests, the calls give 1000, 1000, 500 and then 0 with a true result,
        // which marks a normal end.
        std::size_t n = std::min({std::size_t(size), reader->mPiece, reader->mData.size() - reader->mAt});
        std::memcpy(buffer, reader->mData.data() + reader->mAt, n);
        reader->mAt += n;
        bytesRead = _dword(n);
        return true;
    }
};

// Sink for UnpackStream that collects the output. The default limit is the largest size_t, so
// writes are refused just where a test lowers it.
struct MemoryWriter {
    std::string mData;
    std::size_t mLimit = std::string::npos;

    static bool Write(void* self, const void* buffer, _dword size)
    {
        auto* writer = static_cast<MemoryWriter*>(self);
        // A write that would pass the limit is refused whole, leaving no part of the block in
        // mData.
        if (writer->mData.size() + size > writer->mLimit)
            return false;
        writer->mData.append(static_cast<const char*>(buffer), size);
        return true;
    }
};

bool StreamUnpack(MemoryReader& reader, MemoryWriter& writer)
{
    return UnpackStream(MemoryReader::Read, &reader, MemoryWriter::Write, &writer);
}

} // namespace

TEST(Packing, BuffersRoundTripWithBothMethods)
{
    // One byte, 1 MiB of text, random data and a run of zeros: input too small to shrink, input
    // that shrinks well and input that does not shrink.
    const std::string inputs[] = {"x", Compressible(1 << 20), RandomBytes(200000), std::string(70000, '\0')};
    for (_dword method : {_PACK_DEFLATE, _PACK_LZMA})
        for (const std::string& input : inputs) {
            ByteBuffer buffer = BufferOf(input);
            buffer.SetName(u"data.bin");
            ASSERT_TRUE(PackBuffer(buffer, method));
            ASSERT_TRUE(IsPacked(buffer.Data(), buffer.Size()));
            EXPECT_EQ(buffer.Name(), u"data.bin");
            const _byte* header = buffer.Data();
            // Rebuilds the size from its four bytes, low byte first. The inputs are far below 2
            // GiB, so the value fits an int.
            EXPECT_EQ(header[16] | header[17] << 8 | header[18] << 16 | header[19] << 24, int(input.size()));
            if (method == _PACK_DEFLATE) {
                EXPECT_EQ(std::memcmp(header, _PACKED_SIGNATURE, 16), 0);
            } else {
                // lc 3, lp 0, pb 2 and a 16 MiB dictionary, then three zeros.
                const _byte properties[8] = {0x5D, 0x00, 0x00, 0x00, 0x01, 0, 0, 0};
                EXPECT_EQ(std::memcmp(header + 8, properties, 8), 0);
            }
            // Leaves the 1 MiB text and the 70000 zeros. A single byte grows by the header, and
            // the 200000 random bytes cannot be expected to shrink.
            if (input.size() > 1000 && input.size() != 200000) {
                EXPECT_LT(buffer.Size(), input.size() / 4);
            }

            ASSERT_TRUE(UnpackBuffer(buffer));
            EXPECT_EQ(buffer.Size(), input.size());
            // Comparing inside EXPECT_TRUE keeps a failure from printing up to a megabyte of data.
            EXPECT_TRUE(Bytes(buffer) == input) << "method " << method << ", " << input.size() << " bytes";
            EXPECT_EQ(buffer.Name(), u"data.bin");
        }
}

TEST(Packing, SignatureTestAndNoOps)
{
    std::string packedPrefix(reinterpret_cast<const char*>(_PACKED_SIGNATURE), 8);
    // 8 + 11 = 19 bytes, one short of the header. The first eight signature bytes are enough for
    // IsPacked once a twentieth byte is there, because the other eight vary with the method.
    std::string nineteen = packedPrefix + std::string(11, 'x');
    EXPECT_FALSE(IsPacked(nineteen.data(), 19));
    EXPECT_TRUE(IsPacked((nineteen + "y").data(), 20));
    EXPECT_FALSE(IsPacked(nullptr, 100));

    // Plain data is left alone by UnpackBuffer; packed data by PackBuffer.
    ByteBuffer plain = BufferOf(nineteen);
    ASSERT_TRUE(UnpackBuffer(plain));
    EXPECT_EQ(Bytes(plain), nineteen);
    ByteBuffer packed = BufferOf(Compressible(5000));
    ASSERT_TRUE(PackBuffer(packed, _PACK_LZMA));
    std::string once = Bytes(packed);
    // The second call succeeds without packing again, even though it asks for the other method.
    ASSERT_TRUE(PackBuffer(packed, _PACK_DEFLATE));
    EXPECT_EQ(Bytes(packed), once);

    ByteBuffer empty;
    ASSERT_TRUE(PackBuffer(empty, _PACK_DEFLATE));
    ASSERT_TRUE(UnpackBuffer(empty));
    EXPECT_EQ(empty.Size(), 0u);
}

// The header's size must be what the stream gives: a guess would be a damaged file taken as data.
TEST(Packing, AStatedSizeThatDisagreesWithTheStreamFails)
{
    const std::string data = Compressible(10000);
    const std::string stream = ZlibStream(data);
    // The stream yields 10000 bytes. Stating one more must fail, and so must stating zero, whether
    // a real stream or garbage follows.
    for (const std::string& container : {Container(stream, 10001), Container(stream, 0),
                                         Container("garbage that is never decoded", 0)}) {
        ByteBuffer buffer = BufferOf(container);
        EXPECT_FALSE(UnpackBuffer(buffer));
        EXPECT_EQ(Bytes(buffer), container);
    }
    ByteBuffer empty;
    empty.SetName(u"n");
    ASSERT_TRUE(PackBuffer(empty, _PACK_LZMA));
    ASSERT_TRUE(UnpackBuffer(empty));
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.Name(), u"n");
}

TEST(Packing, HostileHeadersFailCleanlyAndLeaveTheBufferAlone)
{
    const std::string data = Compressible(10000);
    const std::string stream = ZlibStream(data);
    // The first property byte is (pb * 5 + lp) * 9 + lc, at most (4 * 5 + 4) * 9 + 8 = 224, so 225
    // is the first invalid value.
    const _byte badProperties[5] = {225, 0, 0, 0, 1};
    struct Case {
        const char* what;
        std::string container;
        const char* log;
    };
    // The expected codes are those of the libraries: -5 is zlib's lack of input or room, -3
    // corrupt data and -4 no memory, while 8 is liblzma's code for unusable options. The 0x55
    // bytes already fail as a zlib header.
    const Case cases[] = {
        {"needs more room than declared", Container(stream, 9999), "[FG] Decompress(Zip) Error Code : -5"},
        {"truncated stream", Container(stream.substr(0, stream.size() / 2), 10000), "[FG] Decompress(Zip) Error Code : -5"},
        {"corrupt stream", Container(std::string(64, '\x55'), 10000), "[FG] Decompress(Zip) Error Code : -3"},
        {"size beyond any allocation", Container(stream, 0xFFFFFFFF), "[FG] Decompress(Zip) Error Code : -4"},
        {"invalid LZMA properties", Container(std::string(64, '\0'), 100, badProperties),
            "[FG] Decompress(7z) Error Code : 8"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each case has its own capture; the first two cases
        // expect the same text.
        LogCapture log;
        ByteBuffer buffer = BufferOf(c.container);
        EXPECT_FALSE(UnpackBuffer(buffer)) << c.what;
        EXPECT_EQ(Bytes(buffer), c.container) << c.what;
        EXPECT_TRUE(log.TraceContains(c.log)) << c.what;
    }
}

TEST(Packing, ClaimedSizeCostsOnlyWhatTheStreamProduces)
{
    // A 10-byte stream under a header claiming almost 2 GiB: the decoder stops after 10 bytes
    // without reserving the claimed size first, and the disagreement fails the unpack.
    std::string container = Container(ZlibStream("0123456789"), 0x7FFFFFF0);
    ByteBuffer buffer = BufferOf(container);
    LogCapture log;
    EXPECT_FALSE(UnpackBuffer(buffer));
    EXPECT_EQ(Bytes(buffer), container);
    // 2147483632 is 0x7FFFFFF0 in decimal.
    EXPECT_TRUE(log.TraceContains("[FG] Unpacked 10 bytes where the header says 2147483632"));
}

TEST(Packing, LzmaStreamsWithoutEndMarkerUnpack)
{
    // What an LZMA SDK packer writes: raw LZMA1 with no end marker, the size kept outside.
    const std::string data = Compressible(300000);
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    // With no extended flags, the LZMA1EXT encoder leaves out the end marker, which the plain
    // LZMA1 filter would write. The decoder then has to stop by the size in the header.
    options.ext_flags = 0;
    // liblzma reads the filter chain up to the entry with LZMA_VLI_UNKNOWN, so that entry must
    // come last.
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    _byte properties[5];
    // Preset 6 uses lc 3, lp 0 and pb 2, giving (2 * 5 + 0) * 9 + 3 = 93, or 0x5D. The dictionary
    // size follows, low byte first.
    properties[0] = _byte((options.pb * 5 + options.lp) * 9 + options.lc);
    for (int i = 0; i < 4; i++)
        properties[1 + i] = _byte(options.dict_size >> (8 * i));
    std::string stream(data.size() + 1000, '\0');
    // The encoder starts writing at this offset and moves it forward, so it must begin at zero and
    // ends as the stream's length.
    std::size_t written = 0;
    ASSERT_EQ(lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const _byte*>(data.data()), data.size(),
                  reinterpret_cast<_byte*>(stream.data()), &written, stream.size()),
        LZMA_OK);
    stream.resize(written);

    ByteBuffer buffer = BufferOf(Container(stream, _dword(data.size()), properties));
    ASSERT_TRUE(UnpackBuffer(buffer));
    EXPECT_TRUE(Bytes(buffer) == data);

    // The same container goes through the callback path, which also has to find the end without a
    // marker.
    MemoryReader reader{Container(stream, _dword(data.size()), properties)};
    MemoryWriter writer;
    ASSERT_TRUE(StreamUnpack(reader, writer));
    EXPECT_TRUE(writer.mData == data);
}

TEST(Packing, OversizedDictionaryClaimsStillDecodeRealData)
{
    // The property bytes claim a 4 GiB dictionary; the stream itself only refers back a little.
    const std::string data = Compressible(100000);
    ByteBuffer buffer = BufferOf(data);
    ASSERT_TRUE(PackBuffer(buffer, _PACK_LZMA));
    // Offsets 9 to 12 hold the dictionary size; the lc, lp and pb byte at offset 8 stays valid.
    std::memset(buffer.Data() + 9, 0xFF, 4);
    // Taken before UnpackBuffer replaces the packed bytes, as the stream half of the test needs
    // them.
    std::string container = Bytes(buffer);
    ASSERT_TRUE(UnpackBuffer(buffer));
    EXPECT_TRUE(Bytes(buffer) == data);

    MemoryReader reader{container};
    MemoryWriter writer;
    ASSERT_TRUE(StreamUnpack(reader, writer));
    EXPECT_TRUE(writer.mData == data);
}

TEST(Packing, PackAndUnpackReportLackOfRoom)
{
    LogCapture log;
    // 4000 random bytes cannot be squeezed into 100, so both methods must run out of room.
    const std::string data = RandomBytes(4000);
    std::string out(100, '\0');
    _dword outSize = 100;
    _byte properties[5];
    EXPECT_FALSE(Pack(data.data(), 4000, out.data(), outSize, properties, _PACK_DEFLATE));
    EXPECT_TRUE(log.TraceContains("[FG] Compress(Zip) Error Code : -5"));
    EXPECT_FALSE(Pack(data.data(), 4000, out.data(), outSize, properties, _PACK_LZMA));
    EXPECT_TRUE(log.TraceContains("[FG] Compress(7z) Error Code : 10"));
    // A failed Pack leaves the size variable as the caller set it, so the second call above could
    // use it again.
    EXPECT_EQ(outSize, 100u);

    std::string packed(5000, '\0');
    _dword packedSize = 5000;
    ASSERT_TRUE(Pack(data.data(), 4000, packed.data(), packedSize, properties, _PACK_LZMA));
    std::string back(4000, '\0');
    // One byte too few must fail. The size is set again before the retry, so the test does not
    // depend on what the failed call left in it.
    _dword backSize = 3999;
    EXPECT_FALSE(Unpack(back.data(), backSize, packed.data(), packedSize, properties, _PACK_LZMA));
    backSize = 4000;
    ASSERT_TRUE(Unpack(back.data(), backSize, packed.data(), packedSize, properties, _PACK_LZMA));
    EXPECT_EQ(backSize, 4000u);
    EXPECT_TRUE(back == data);
}

TEST(Packing, StreamsUnpackInBlocks)
{
    // Puts a part that shrinks a lot and a part that hardly shrinks into one stream.
    const std::string data = Compressible(400000) + RandomBytes(100000);
    for (_dword method : {_PACK_DEFLATE, _PACK_LZMA})
        for (std::size_t piece : {std::size_t(1000), std::size_t(65536), std::size_t(1 << 20)}) {
            ByteBuffer buffer = BufferOf(data);
            ASSERT_TRUE(PackBuffer(buffer, method));
            // The largest piece, 1 MiB, exceeds the whole container, so there the size of each
            // request sets how much is read.
            MemoryReader reader{Bytes(buffer), 0, piece};
            MemoryWriter writer;
            ASSERT_TRUE(StreamUnpack(reader, writer)) << method << "/" << piece;
            EXPECT_TRUE(writer.mData == data) << method << "/" << piece;
        }
}

TEST(Packing, StreamFailuresReturnFalse)
{
    ByteBuffer buffer = BufferOf(Compressible(300000));
    ASSERT_TRUE(PackBuffer(buffer, _PACK_LZMA));
    const std::string packed = Bytes(buffer);

    MemoryReader truncated{packed.substr(0, packed.size() - 40)};
    MemoryWriter writer;
    EXPECT_FALSE(StreamUnpack(truncated, writer));

    MemoryReader shortHeader{packed.substr(0, 19)};
    EXPECT_FALSE(StreamUnpack(shortHeader, writer));

    MemoryReader failing{packed.substr(0, 1000)};
    failing.mFailAtEnd = true;
    EXPECT_FALSE(StreamUnpack(failing, writer));

    MemoryReader whole{packed};
    MemoryWriter full;
    full.mLimit = 100000;
    EXPECT_FALSE(StreamUnpack(whole, full));

    ByteBuffer zipped = BufferOf(Compressible(300000));
    ASSERT_TRUE(PackBuffer(zipped, _PACK_DEFLATE));
    MemoryReader zipTruncated{Bytes(zipped).substr(0, zipped.Size() - 10)};
    MemoryWriter zipWriter;
    EXPECT_FALSE(StreamUnpack(zipTruncated, zipWriter));

    // A deflate stream that ends before (or after) the stated size is not the file.
    const std::string deflate = Bytes(zipped);
    for (_dword stated : {300001u, 299999u}) {
        std::string changed = deflate;
        for (int i = 0; i < 4; i++)
            changed[std::size_t(16 + i)] = char((stated >> (8 * i)) & 0xFF);
        MemoryReader reader{changed};
        MemoryWriter out;
        EXPECT_FALSE(StreamUnpack(reader, out)) << stated;
    }

    VexelTest::ExpectConsistencyReport reports("readfunc != _null");
    LogCapture log;
    EXPECT_FALSE(UnpackStream(nullptr, &whole, MemoryWriter::Write, &writer));
    EXPECT_TRUE(log.ErrorsContain("readfunc != _null"));
}
