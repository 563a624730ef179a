/*
 * Checks the digest functions against fixed texts, against each other over many lengths, and
 * one-shot against piecewise and batched feeding. ResourceDigest and MD5 part only in their
 * padding, so the lengths cluster around 56 and 64 bytes of a 64-byte block. The one-shot
 * functions are the yardstick for DigestContext and ResourceDigests, so the fixed-text tests
 * anchor the rest. The last tests cover the text form, its parser, the hash value and XorBytes.
 */
#include "common/digest.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vexel;
using VexelTest::Narrow;

namespace {

// The words come out from mWords[3] down to mWords[0], each as eight hex digits. StandardHex
// orders the same digest differently, so texts from the two helpers can't be compared.
std::string Text(const Digest& digest)
{
    return Narrow(DigestText(digest).View());
}

// The usual MD5 hex form: the state words' bytes in memory order.
std::string StandardHex(const Digest& digest)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (_dword word : digest.mWords)
        for (int i = 0; i < 4; i++) {
            // Takes the low byte first, so the word 0x0000001f prints as 1f000000, where Text
            // shows 0000001f.
            _byte b = _byte(word >> (8 * i));
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    return out;
}

} // namespace

TEST(Digest, ResourceDigestVectors)
{
    struct Case {
        std::string input;
        const char* text;
    };
    // The first text is the familiar MD5 of empty input, d41d8cd98f00b204e9800998ecf8427e, read
    // byte by byte from its end. Lengths 56 and 64 are the two cases where the result leaves MD5.
    const Case cases[] = {
        {"", "7e42f8ec980980e904b2008fd98c1dd4"},
        {"abc", "727fe1287d3f96d6b04fd23c98500190"},
        {std::string(56, 'a'), "bb5988ca0a8bedaa49314d8c52299795"},
        {std::string(64, 'a'), "0033e32569cade33125cd96289d4ff56"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(ResourceDigest(c.input.data(), c.input.size())), c.text) << c.input.size() << " bytes";
    std::string a56(56, 'a');
    EXPECT_EQ(Text(MD5(a56.data(), a56.size())), "1872d10670196c4cb028f803c78a0c3b");
}

TEST(Digest, ResourceDigestDiffersFromMD5OnlyAtTheDocumentedLengths)
{
    // 300 bytes span more than four blocks, so differences are due at 56, 120, 184 and 248 and at
    // 64, 128, 192 and 256.
    std::string data;
    for (int i = 0; i < 300; i++)
        data += char('A' + i % 51);
    for (std::size_t n = 0; n <= data.size(); n++) {
        bool differs = !(ResourceDigest(data.data(), n) == MD5(data.data(), n));
        // Zero is a multiple of 64 too, but both functions agree on empty input, hence the n > 0.
        bool expected = n % 64 == 56 || (n > 0 && n % 64 == 0);
        EXPECT_EQ(differs, expected) << n << " bytes";
    }
}

TEST(Digest, MD5MatchesRfc1321TestSuite)
{
    struct Case {
        const char* input;
        const char* hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        std::string input = c.input;
        EXPECT_EQ(StandardHex(MD5(input.data(), input.size())), c.hex) << input;
    }
}

TEST(Digest, IncrementalFeedingGivesTheOneShotResult)
{
    // The i >> 7 term keeps the data from repeating every 256 bytes, so a block that is skipped or
    // fed twice changes the result.
    std::vector<_byte> data(200000);
    for (std::size_t i = 0; i < data.size(); i++)
        data[i] = _byte(i * 131 + (i >> 7));
    // Lengths around block edges, fed in uneven pieces including empty ones.
    const std::size_t lengths[] = {0, 1, 63, 64, 65, 120, 128, 129, 65536, 65536 * 2 + 56, data.size()};
    // Piece 1 stops at every offset in a block, 64 keeps to block edges, and 7 and 100 leave
    // part-filled blocks for a later call to complete.
    const std::size_t pieces[] = {1, 7, 64, 100, 65536};
    for (std::size_t length : lengths)
        for (std::size_t piece : pieces) {
            // Finishing applies one of the two paddings, so each needs its own context. At length
            // 0 the loop below doesn't run, and contexts that were never updated are finished.
            DigestContext resource;
            DigestContext md5;
            for (std::size_t at = 0; at < length; at += piece) {
                // Shortens the last piece: 129 bytes in pieces of 100 are fed as 100 and 29.
                std::size_t n = std::min(piece, length - at);
                resource.Update(data.data() + at, n);
                resource.Update(data.data(), 0);
                md5.Update(data.data() + at, n);
            }
            EXPECT_EQ(resource.FinishResource(), ResourceDigest(data.data(), length)) << length << "/" << piece;
            EXPECT_EQ(md5.FinishMD5(), MD5(data.data(), length)) << length << "/" << piece;
        }
}

// Batches mix every padding case and lengths that make lanes run out of blocks at different
// times; more inputs than lanes make several groups. Each lane width the processor has is run.
TEST(Digest, BatchedDigestsEqualOneByOne)
{
    // The 22 sizes exceed even 16 lanes by six.
    std::vector<std::size_t> sizes = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 129, 1000, 4096, 4097, 65536,
                                      64536, 66536, 200000, 3, 64 * 7, 64 * 7 + 1};
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < sizes.size(); i++) {
        std::string input(sizes[i], '\0');
        for (std::size_t j = 0; j < input.size(); j++)
            input[j] = char((j * 131 + i * 7) >> 3);
        inputs.push_back(std::move(input));
    }
    // One and two inputs leave lanes idle at widths 16 and 8; nine is one more than eight lanes
    // hold.
    for (std::size_t count : {std::size_t(1), std::size_t(2), std::size_t(9), sizes.size()})
        for (int lanes : {16, 8, 1}) {
            std::vector<const void*> data;
            for (std::size_t i = 0; i < count; i++)
                data.push_back(inputs[i].data());
            // Sized before the call because results are written by index: digests[i] belongs to
            // inputs[i].
            std::vector<Digest> digests(count);
            ResourceDigests(data.data(), sizes.data(), digests.data(), count, lanes);
            for (std::size_t i = 0; i < count; i++)
                EXPECT_EQ(digests[i], ResourceDigest(inputs[i].data(), sizes[i]))
                    << sizes[i] << " bytes, " << count << " inputs, " << lanes << " lanes";
        }
}

// Many inputs of one length keep every lane busy to the end.
TEST(Digest, BatchedDigestsOfEqualLengthsEqualOneByOne)
{
    constexpr std::size_t _COUNT = 40;
    std::vector<std::string> inputs;
    std::vector<const void*> data;
    std::vector<std::size_t> sizes(_COUNT, 5000);
    // Each input repeats its own byte value, so a digest stored in another input's slot fails the
    // comparison.
    for (std::size_t i = 0; i < _COUNT; i++)
        inputs.push_back(std::string(5000, char(i)));
    // Pointers are collected only after the last push_back, since a growing vector moves its
    // strings.
    for (const std::string& input : inputs)
        data.push_back(input.data());
    std::vector<Digest> digests(_COUNT);
    ResourceDigests(data.data(), sizes.data(), digests.data(), _COUNT);
    for (std::size_t i = 0; i < _COUNT; i++)
        EXPECT_EQ(digests[i], ResourceDigest(inputs[i].data(), 5000)) << i;
}

TEST(Digest, TotalLengthOverridesTheEncodedLength)
{
    // Only the padding carries the length, so a 3-byte input declared as 1000 bytes differs.
    Digest declared = ResourceDigest("abc", 3, 1000);
    EXPECT_FALSE(declared == ResourceDigest("abc", 3));
    // A total of -1 stands for the real size, so it must match an explicit 3.
    EXPECT_EQ(ResourceDigest("abc", 3, 3), ResourceDigest("abc", 3, -1));
}

TEST(Digest, TextAndParseRoundTrip)
{
    Digest digest{{0x0000001f, 0xdeadbeef, 0x00000000, 0x80000001}};
    EXPECT_EQ(Text(digest), "8000000100000000deadbeef0000001f");
    EXPECT_EQ(ParseDigest(DigestText(digest)), digest);
    EXPECT_EQ(ParseDigest(u"8000000100000000DEADBEEF0000001F"), digest);

    // Short text fills the words from its right end: of 123456789 the last eight digits go to word
    // 0 and the leading 1 to word 1.
    Digest shortText = ParseDigest(u"1f");
    EXPECT_EQ(shortText, (Digest{{0x1f, 0, 0, 0}}));
    EXPECT_EQ(ParseDigest(u"123456789"), (Digest{{0x23456789, 0x1, 0, 0}}));
    EXPECT_EQ(ParseDigest(u""), Digest());
    // Garbage never yields a digest that could match real data by accident of parsing.
    EXPECT_EQ(ParseDigest(u"12 4"), Digest());
    // 33 digits are one too many, and the text is refused whole instead of being cut to 32.
    EXPECT_EQ(ParseDigest(u"8000000100000000deadbeef0000001f0"), Digest());
}

TEST(Digest, HashOfIsWordZero)
{
    EXPECT_EQ(HashOf(Digest{{7, 1, 2, 3}}), 7u);
}

TEST(Digest, XorBytesUsesTheLowByteAndIsItsOwnInverse)
{
    _byte data[] = {0x00, 0xff, 0x5a};
    // Of the key only 0xa5 counts: 0xff becomes 0x5a and 0x5a becomes 0xff. The second pass with
    // plain 0xa5 restores the bytes.
    XorBytes(data, 3, 0x1234a5);
    EXPECT_EQ(data[0], 0xa5);
    EXPECT_EQ(data[1], 0x5a);
    EXPECT_EQ(data[2], 0xff);
    XorBytes(data, 3, 0xa5);
    EXPECT_EQ(data[0], 0x00);
    EXPECT_EQ(data[2], 0x5a);
}
