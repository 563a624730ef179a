// Data streams: range checks, the empty memory stream, names, packed content and descrambling.
#include "common/byte_buffer.h"
#include "common/digest.h"
#include "common/memory.h"
#include "common/packing.h"
#include "platform/file.h"
#include "storage/scramble.h"
#include "storage/stream_disk.h"
#include "storage/stream_memory.h"
#include "storage/stream_pack.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Vexel;
using VexelTest::TempDir;
using VexelTest::Wide;

namespace {

// Streams are reference counted, so the deleter only drops its own reference and deletes the
// stream when DropReference reports that it was the last. Another holder can keep a stream alive
// after its StreamPtr is gone.
struct StreamDeleter {
    void operator()(IDataStream* stream) const
    {
        if (stream->DropReference())
            delete stream;
    }
};
using StreamPtr = std::unique_ptr<IDataStream, StreamDeleter>;

TEST(MemStreamTest, EmptyStreamTakesItsSizeFromTheFirstWriteAtZero)
{
    StorageContext context;
    StreamPtr stream(new MemStream(&context, u"Data/Map01.Bin", 0, Digest(), nullptr));
    EXPECT_EQ(StringPtr(stream->GetName()), StringPtr(u"data/map01.bin"));
    char out[4];
    EXPECT_FALSE(stream->Read(out, 1, 0));  // no block yet
    // The stream still has no size here, and a write at offset 1 may not set it. The write at 0
    // that follows fixes it at 4.
    EXPECT_FALSE(stream->Write("abcd", 4, 1));
    ASSERT_TRUE(stream->Write("abcd", 4, 0));
    EXPECT_EQ(stream->GetSize(), 4u);
    EXPECT_TRUE(stream->Read(out, 2, 2));  // ends exactly at the size
    EXPECT_EQ(std::string(out, 2), "cd");
    EXPECT_FALSE(stream->Read(out, 3, 2));  // one byte more
    // 0xFFFFFFFF + 1 is 0 in 32 bits, so a check that only compared that sum with the size 4 would
    // let this read pass.
    EXPECT_FALSE(stream->Read(out, 1, 0xFFFFFFFF));  // offset + size wraps 32 bits
    // 3 + 2 is 5, past the size 4: once the first write has set the size, a later one can not grow
    // the stream.
    EXPECT_FALSE(stream->Write("xy", 2, 3));
}

TEST(MemStreamTest, CountsLiveStreamsAndReleasesItsBlockReference)
{
    StorageContext context;
    void* block = CreateBlock("shared", 6);
    {
        // AddRefBlock makes a second reference for the stream to own, while the test keeps the one
        // from CreateBlock. Without it the stream's destructor would release the test's only
        // reference, and the block would be gone before the final ReleaseBlock.
        StreamPtr stream(new MemStream(&context, u"a", 6, Digest(), AddRefBlock(block)));
        EXPECT_EQ(context.LiveStreams(), 1);
        // The same pointer comes back, so the stream takes over the block and does not copy it.
        EXPECT_EQ(stream->GetBuffer(), block);
    }
    EXPECT_EQ(context.LiveStreams(), 0);
    EXPECT_TRUE(ReleaseBlock(block));  // ours was the last reference
}

TEST(MemStreamTest, WriteAllReplacesTheContentAndPacksOnRequest)
{
    StorageContext context;
    StreamPtr stream(new MemStream(&context, u"a", 0, Digest(), nullptr));
    std::string text(2000, 'x');
    ByteBuffer buffer;
    buffer.Assign(text.data(), _dword(text.size()));
    ASSERT_TRUE(stream->WriteAll(buffer, true));
    EXPECT_TRUE(stream->IsCompressed());
    EXPECT_LT(stream->GetSize(), text.size());
    ByteBuffer raw, unpacked;
    // With false ReadAll hands out the bytes as they are stored, still packed; with true it
    // unpacks them first.
    ASSERT_TRUE(stream->ReadAll(raw, false));
    EXPECT_TRUE(IsPacked(raw.Data(), raw.Size()));
    ASSERT_TRUE(stream->ReadAll(unpacked, true));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(unpacked.Data()), unpacked.Size()), text);
    // The caller's buffer is not touched by packing.
    EXPECT_EQ(buffer.Size(), text.size());
}

TEST(MemStreamTest, NineteenBytesAreNeverCompressed)
{
    StorageContext context;
    ByteBuffer packed;
    std::string text(100, 'q');
    packed.Assign(text.data(), _dword(text.size()));
    ASSERT_TRUE(PackBuffer(packed, _PACK_DEFLATE));
    StreamPtr stream(new MemStream(&context, u"a", 0, Digest(), nullptr));
    // These are the first 19 bytes of a buffer that really was packed, so the content begins just
    // as packed data does and IsCompressed must still say no at this length.
    ASSERT_TRUE(stream->Write(packed.Data(), 19, 0));
    EXPECT_FALSE(stream->IsCompressed());
}

TEST(DiskStreamTest, ReadsAndWritesTheWholeFile)
{
    TempDir dir;
    std::string path = dir.Write("f.bin", "0123456789");
    StorageContext context;
    File file;
    ASSERT_TRUE(file.OpenUpdate(Wide(path).c_str()));
    // The file is moved in, so from here on the stream owns the open handle.
    StreamPtr stream(new DiskStream(&context, u"F.bin", std::move(file)));
    EXPECT_EQ(stream->GetSize(), 10u);
    EXPECT_EQ(stream->GetDigest(), Digest());
    ASSERT_TRUE(stream->Write("ab", 2, 8));
    char out[4];
    // Bytes 6 to 9 end exactly at the size 10 and join two old bytes with the two just written.
    ASSERT_TRUE(stream->Read(out, 4, 6));
    EXPECT_EQ(std::string(out, 4), "67ab");
    EXPECT_FALSE(stream->Read(out, 4, 8));  // short read
}

TEST(PackStreamTest, DescramblesByOffsetInsideTheStream)
{
    TempDir dir;
    // The stream starts 5 bytes into the file; 16 zero bytes read back as the key pattern.
    std::string path = dir.Write("p.bin", std::string(5, 'h') + std::string(16, '\0'));
    StorageContext context;
    context.SetArchiveKey(u"key");
    Digest key = MakeScrambleKey(u"key");
    _byte keyBytes[16];
    CopyBytes(keyBytes, key.mWords, 16);
    File file;
    ASSERT_TRUE(file.Open(Wide(path).c_str()));
    // Unlike DiskStream, this stream gets a pointer to a file that stays with the caller. The file
    // is declared before the stream, so it is destroyed after it.
    StreamPtr stream(new PackStream(&context, u"p", &file, 5, 16, Digest()));
    _byte part[4];
    ASSERT_TRUE(stream->Read(part, 4, 6));
    EXPECT_EQ(part[0], 0);  // bytes 6 and 7 are not scrambled
    EXPECT_EQ(part[1], 0);
    EXPECT_EQ(part[2], keyBytes[4]);  // bytes 8 and 9 use key bytes 4 and 5
    EXPECT_EQ(part[3], keyBytes[5]);
    _byte whole[16];
    ASSERT_TRUE(stream->Read(whole, 16, 0));
    EXPECT_EQ(0, std::memcmp(whole + 6, part, 4));  // any sub-range reads as the whole does
    EXPECT_FALSE(stream->Read(whole, 1, 16));
    char out[1];
    EXPECT_FALSE(stream->Write(out, 2, 15));
}

TEST(ScrambleTest, KeyDerivationCyclesTheTextAndScramblingIsItsOwnInverse)
{
    EXPECT_EQ(MakeScrambleKey(u"ab"), MakeScrambleKey(u"abababababababab"));
    // The same letters in another order give another key, so a plain sum of the characters would
    // not do.
    EXPECT_NE(MakeScrambleKey(u"ab"), MakeScrambleKey(u"ba"));
    std::string data = "The quick brown fox jumps over the lazy dog";
    std::string copy = data;
    Digest key = MakeScrambleKey(u"k");
    ScrambleBytes(copy.data(), _dword(copy.size()), 3, key);
    EXPECT_NE(copy, data);
    // Scrambling in two unaligned pieces equals one pass.
    std::string pieces = data;
    // The third argument is the offset of the first byte inside the stream. These 7 bytes cover
    // offsets 3 to 9, so the second piece has to continue at 10 to stay in step with the key.
    ScrambleBytes(pieces.data(), 7, 3, key);
    ScrambleBytes(pieces.data() + 7, _dword(pieces.size() - 7), 10, key);
    EXPECT_EQ(pieces, copy);
    // A second pass restores the text only with the same key and the same start offset 3.
    ScrambleBytes(copy.data(), _dword(copy.size()), 3, key);
    EXPECT_EQ(copy, data);
}

} // namespace
