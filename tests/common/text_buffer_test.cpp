/*
 * Feeds small byte strings to TextBuffer and checks the detected encoding, the pieces its read
 * methods return and the cursor they share. Each read continues where the last one stopped,
 * whichever method that was, and returns false when nothing is left for it. The separators decide
 * where words and tokens split and what is dropped around lines. The last test covers ByteBuffer:
 * copying from its own block, the cursor, and borrowed against owned memory.
 */
#include "common/text_buffer.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vexel;
using VexelTest::Narrow;

namespace {

// UTF-16LE bytes of UTF-8 text, optionally with the byte-order mark.
std::string Utf16Bytes(const std::string& text, bool mark)
{
    std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
    // Low byte first, so U+00E9 becomes E9 00.
    for (char16_t unit : VexelTest::Wide(text)) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return bytes;
}

struct Reader {
    // Passing false makes the buffer borrow the bytes instead of copying them. They must outlive
    // it, which holds because mBytes is the object's own copy and is declared before mBuffer, so
    // it is destroyed after it.
    explicit Reader(const std::string& bytes) : mBytes(bytes) { mBuffer.Assign(mBytes.data(), _dword(mBytes.size()), false); }

    // Takes the read method as a member pointer so one loop serves lines, words and tokens. It
    // collects items until the method returns false and leaves the cursor there.
    std::vector<std::string> All(bool (TextBuffer::*read)(String&))
    {
        std::vector<std::string> items;
        String item;
        while ((mBuffer.*read)(item))
            items.push_back(Narrow(item.View()));
        return items;
    }

    std::string mBytes;
    TextBuffer mBuffer;
};

using Items = std::vector<std::string>;

} // namespace

TEST(TextBuffer, RecognisesEncodings)
{
    // mBom is the number of bytes in the mark: 2 for UTF-16, 3 for UTF-8 and 0 without one. The
    // mark never shows up in the line. UTF-16 is also recognised without a mark, while unmarked
    // UTF-8 reports the code page and still decodes. A null mFirstLine means that no text is
    // expected.
    struct {
        std::string mBytes;
        int mEncoding;
        _dword mBom;
        const char* mFirstLine;
    } cases[] = {
        {Utf16Bytes("h\u00E9llo\r\nx", true), TextBuffer::_UTF16LE, 2, "h\u00E9llo"},
        {Utf16Bytes("h\u00E9llo\r\nx", false), TextBuffer::_UTF16LE, 0, "h\u00E9llo"},
        {"\xEF\xBB\xBFh\xC3\xA9llo\nx", TextBuffer::_UTF8, 3, "h\u00E9llo"},
        {"h\xC3\xA9llo\nx", TextBuffer::_CODE_PAGE, 0, "h\u00E9llo"},
        {"a", TextBuffer::_CODE_PAGE, 0, "a"},
        {std::string("\xFF\xFE", 2), TextBuffer::_UTF16LE, 2, nullptr},
        {"\xEF\xBB", TextBuffer::_CODE_PAGE, 0, "\uFFFD\uFFFD"},  // too short for the UTF-8 mark
        {std::string("\0a", 2), TextBuffer::_CODE_PAGE, 0, nullptr},  // a NUL unit ends the text
    };
    for (const auto& c : cases) {
        Reader reader(c.mBytes);
        String line;
        bool read = reader.mBuffer.ReadLine(line);
        EXPECT_EQ(reader.mBuffer.Encoding(), c.mEncoding);
        EXPECT_EQ(reader.mBuffer.BomLength(), c.mBom);
        // Without text, either a failed read or an empty line is accepted.
        if (c.mFirstLine != nullptr)
            EXPECT_EQ(Narrow(line.View()), c.mFirstLine);
        else
            EXPECT_TRUE(!read || line.IsEmpty());
    }
}

TEST(TextBuffer, TokensWordsAndLines)
{
    const std::string text = "\r\n\n  abc,def\r\n";
    // Empty lines are skipped and the leading spaces dropped, as the space is one of the default
    // separators.
    EXPECT_EQ(Reader(text).All(&TextBuffer::ReadLine), (Items{"abc,def"}));
    EXPECT_EQ(Reader(text).All(&TextBuffer::ReadWord), (Items{"abc", "def"}));
    // A token never crosses a line end.
    EXPECT_EQ(Reader("a b\nc").All(&TextBuffer::ReadToken), (Items{"a", "b"}));
    // Unlike ReadToken, ReadWord goes on past the line end and returns "next".
    EXPECT_EQ(Reader(Utf16Bytes(" x|y;z\tw\r\nnext", true)).All(&TextBuffer::ReadWord),
              (Items{"x", "y", "z", "w", "next"}));

    Reader reader("  first line\nrest\r\nof it");
    String item;
    ASSERT_TRUE(reader.mBuffer.ReadToken(item));
    EXPECT_EQ(Narrow(item.View()), "first");
    // ReadToken stops at the separator without consuming it, so the rest starts with the space.
    // ReadRest takes everything else unchanged, line ends included.
    ASSERT_TRUE(reader.mBuffer.ReadRest(item));
    EXPECT_EQ(Narrow(item.View()), " line\nrest\r\nof it");
    EXPECT_TRUE(reader.mBuffer.AtEnd());
    // A read that fails must leave the caller's string alone, which this marker text shows.
    item = u"unchanged";
    EXPECT_FALSE(reader.mBuffer.ReadRest(item));
    EXPECT_FALSE(reader.mBuffer.ReadWord(item));
    EXPECT_EQ(Narrow(item.View()), "unchanged");
}

TEST(TextBuffer, SeparatorsAndEnd)
{
    Reader reader("a b,c\n ;\r\n");
    // With no separators, spaces and punctuation are ordinary text, so " ;" comes back as a full
    // line with its leading space.
    reader.mBuffer.SetSeparators(u"");
    EXPECT_EQ(reader.All(&TextBuffer::ReadLine), (Items{"a b,c", " ;"}));

    Reader tail("x \r\n;|\t\n");
    String word;
    EXPECT_FALSE(tail.mBuffer.AtEnd());
    ASSERT_TRUE(tail.mBuffer.ReadWord(word));
    // Only separators and line ends follow the x. AtEnd counts that as the end, so a loop testing
    // it does not ask for one more word.
    EXPECT_TRUE(tail.mBuffer.AtEnd());

    // Half a unit at the end of UTF-16 text is never read, and AtEnd still ends the loop.
    Reader odd(Utf16Bytes("ab c", true) + "d");
    // The extra byte makes 11 in all: two for the mark, eight for four units and one left over.
    EXPECT_EQ(odd.All(&TextBuffer::ReadWord), (Items{"ab", "c"}));
    EXPECT_TRUE(odd.mBuffer.AtEnd());
}

TEST(TextBuffer, InitResetsState)
{
    TextBuffer buffer;
    std::string utf16 = Utf16Bytes("a", true);
    buffer.Assign(utf16.data(), _dword(utf16.size()));
    // Changes the separators as well as the encoding, so Init has two settings to undo.
    buffer.SetSeparators(u"");
    EXPECT_EQ(buffer.Encoding(), TextBuffer::_UTF16LE);
    buffer.Init();
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Separators().View(), u",;|\t ");
    buffer.Assign("b c", 3);
    EXPECT_EQ(buffer.Encoding(), TextBuffer::_CODE_PAGE);
    String word;
    EXPECT_TRUE(buffer.ReadWord(word));
    // Had the empty separators survived Init, the word would be "b c".
    EXPECT_EQ(word.View(), u"b");
}

TEST(ByteBuffer, CopiesFromItsOwnBlockAndKeepsTheCursor)
{
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.Assign("abcdef", 6));
    buffer.SetCursorOffset(2);
    // Growing may replace the block, so the source bytes must be copied before the old block is
    // released.
    ASSERT_TRUE(buffer.Append(buffer.Data(), 3));  // the source is the block being replaced
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.Data()), buffer.Size()), "abcdefabc");
    EXPECT_EQ(buffer.CursorOffset(), 2u);
    // Four bytes from offset 3 of "abcdefabc" are "defa". Append kept the cursor at 2, but Assign
    // puts it back to 0.
    ASSERT_TRUE(buffer.Assign(buffer.Data() + 3, 4));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.Data()), buffer.Size()), "defa");
    EXPECT_EQ(buffer.CursorOffset(), 0u);
    ASSERT_TRUE(buffer.Resize(2));
    EXPECT_EQ(buffer.Size(), 2u);
    buffer.SetCursorOffset(2);
    // The cursor stood at 2, past the new end, and is pulled back to the new size.
    ASSERT_TRUE(buffer.Resize(1));
    EXPECT_EQ(buffer.CursorOffset(), 1u);

    const char borrowed[] = "xyz";
    buffer.Assign(borrowed, 3, false);
    EXPECT_FALSE(buffer.IsOwned());
    // Same address as the array, so nothing was copied.
    EXPECT_EQ(buffer.Data(), reinterpret_cast<const _byte*>(borrowed));
    // Appending to borrowed memory first moves the content to a block of its own, so the const
    // array is not written to.
    ASSERT_TRUE(buffer.Append("!", 1));
    EXPECT_TRUE(buffer.IsOwned());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.Data()), buffer.Size()), "xyz!");
}
