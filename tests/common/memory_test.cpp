#include "common/memory.h"

#include "support/consistency_reports.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Vexel;
using VexelTest::LogCapture;

TEST(Memory, AllocateRefusesZeroAndOversizedRequests)
{
    EXPECT_EQ(Allocate(0), nullptr);
    // One byte over the limit is refused with null.
    EXPECT_EQ(Allocate(std::size_t(_MAX_ALLOCATION) + 1), nullptr);
    void* block = Allocate(100);
    ASSERT_NE(block, nullptr);
    FillBytes(block, 0xAB, 100);
    EXPECT_EQ(static_cast<_byte*>(block)[99], 0xAB);
    Free(block);
    Free(nullptr);
}

TEST(Memory, SharedBlockCarriesHeaderAndCopiesData)
{
    EXPECT_EQ(CreateBlock(0), nullptr);
    // A size of 0 gives no block even when there is data to copy, so callers have to expect null.
    EXPECT_EQ(CreateBlock("abc", 0), nullptr);
    EXPECT_EQ(CreateBlock(std::size_t(_MAX_ALLOCATION) + 1), nullptr);

    void* block = CreateBlock("abcd", 4);
    ASSERT_NE(block, nullptr);
    // The header is two _dword values in front of the data: the mark at 0 and the count at 1,
    // which starts at 1 for the creator.
    const _dword* header = static_cast<const _dword*>(block) - 2;
    EXPECT_EQ(header[0], 0x4642544Eu);
    // On a little-endian machine 0x4642544E lies in memory as 4E 54 42 46, the letters NTBF.
    EXPECT_EQ(std::memcmp(header, "NTBF", 4), 0);
    EXPECT_EQ(header[1], 1u);
    EXPECT_TRUE(CompareBytes(block, "abcd", 4));
    EXPECT_TRUE(ReleaseBlock(block));

    // Without data the block is created but left as it is.
    void* empty = CreateBlock(nullptr, 16);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(ReleaseBlock(empty));
}

TEST(Memory, SharedBlockIsFreedByTheLastRelease)
{
    // An archive entry and two memory streams share one block.
    void* block = CreateBlock(64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(AddRefBlock(block), block);
    EXPECT_EQ(AddRefBlock(block), block);
    // One creation and two added references make 3, so three releases must follow, and only the
    // last returns true.
    EXPECT_EQ((static_cast<_dword*>(block) - 2)[1], 3u);
    EXPECT_FALSE(ReleaseBlock(block));
    EXPECT_FALSE(ReleaseBlock(block));
    EXPECT_TRUE(ReleaseBlock(block));  // ASan reports a leak or a double free if this is wrong

    EXPECT_EQ(AddRefBlock(nullptr), nullptr);
    // Releasing null counts as done and returns true, while a refused pointer below returns false.
    EXPECT_TRUE(ReleaseBlock(nullptr));
}

TEST(Memory, ForeignPointersAreReportedAndNeverFreedOrWritten)
{
    VexelTest::ExpectConsistencyReport reports1("realbuffer )[0] == 0x4642544E");
    VexelTest::ExpectConsistencyReport reports2("realbuffer )[1] >= 1");
    LogCapture log;
    _dword fake[4] = {0x12345678, 1, 0, 0};
    EXPECT_EQ(AddRefBlock(fake + 2), fake + 2);
    EXPECT_EQ(fake[1], 1u);
    EXPECT_FALSE(ReleaseBlock(fake + 2));
    EXPECT_EQ(fake[1], 1u);
    EXPECT_TRUE(log.ErrorsContain("( (_dword*) realbuffer )[0] == 0x4642544E"));

    _dword released[4] = {0x4642544E, 0, 0, 0};
    EXPECT_FALSE(ReleaseBlock(released + 2));
    EXPECT_TRUE(log.ErrorsContain("( (_dword*) realbuffer )[1] >= 1"));
}

TEST(Memory, ByteOperations)
{
    char text[] = "abcdef";
    // Moves abcd one place to the right; a simple forward byte loop would overwrite its own source
    // and give aaaaaf.
    CopyBytes(text + 1, text, 4);  // overlapping ranges are copied as if through a temporary
    EXPECT_STREQ(text, "aabcdf");
    EXPECT_TRUE(CompareBytes("abc", "abd", 2));
    EXPECT_FALSE(CompareBytes("abc", "abd", 3));
    // With a length of 0 the pointers may be null.
    EXPECT_TRUE(CompareBytes(nullptr, nullptr, 0));
    CopyBytes(nullptr, nullptr, 0);
    FillBytes(nullptr, 0, 0);
    FillBytes(text, 'z', 2);
    EXPECT_STREQ(text, "zzbcdf");
}
