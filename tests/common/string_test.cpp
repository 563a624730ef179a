/*
 * Checks the UTF-16 string classes and the null-tolerant narrow text helpers by comparing results
 * with literal values. StringPtr views text for searching and comparing, while String owns a
 * buffer that its editing methods change in place and return for chaining. Capacity is checked
 * beside the content, as it shows when a buffer is allocated, reused or released. Ignoring case
 * covers ASCII letters alone throughout.
 */
#include "common/string.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Vexel;

TEST(StringHash, FoldsAsciiLettersOnly)
{
    EXPECT_EQ(StringHash(u""), 0x7FED7FEDu);
    EXPECT_EQ(StringHash(u"abc"), StringHash(u"ABC"));
    // These two letters differ by 0x20, just like ASCII pairs, so folding by that bit without a
    // range check would wrongly make them equal.
    EXPECT_NE(StringHash(u"\u00C4"), StringHash(u"\u00E4"));
}

TEST(String, EmptyOwnsNothing)
{
    String a(u"x");
    // Assigning empty text releases the buffer, whereas a shorter text that is not empty keeps it.
    a = u"";
    EXPECT_EQ(a.Capacity(), 0u);
    String b(u"abc", 0);
    EXPECT_EQ(b.Capacity(), 0u);
    // Compares addresses: an empty string points to the shared empty text, so Text() can be read
    // without a null check.
    EXPECT_EQ(b.Text(), EmptyText());
}

TEST(StringPtr, NullReadsAsEmptyText)
{
    StringPtr none(nullptr);
    EXPECT_EQ(none.Length(), 0u);
    EXPECT_EQ(none.Text(), EmptyText());
    EXPECT_EQ(none, u"");
}

TEST(StringPtr, SearchAndCompare)
{
    StringPtr text(u"Hello, hello");
    EXPECT_EQ(text.IndexOf(u'h'), 7);
    EXPECT_EQ(text.IndexOf(u'h', true), 0);
    EXPECT_EQ(text.LastIndexOf(u'L', true), 10);
    // The terminator is not part of the text, so searching for it finds nothing.
    EXPECT_EQ(text.IndexOf(u'\0'), -1);
    EXPECT_EQ(text.IndexOf(u"hello"), 7);
    EXPECT_EQ(text.IndexOf(u"HELLO", true), 0);
    // An empty search text is never found, and StartsWith below treats it the same way.
    EXPECT_EQ(text.IndexOf(u""), -1);
    EXPECT_EQ(text.IndexOf(u"hello, hello!"), -1);
    EXPECT_TRUE(text.StartsWith(u"hel", true));
    EXPECT_FALSE(text.StartsWith(u"hel"));
    EXPECT_FALSE(text.StartsWith(u""));
    EXPECT_FALSE(StringPtr(u"He").StartsWith(u"Hel"));

    // Compare returns exactly -1, 0 or 1. Ignoring case, "B" against "a" compares b with a and
    // gives 1; the raw units 0x42 and 0x61 would give -1. The 0xFFFF row shows that units compare
    // as unsigned.
    struct {
        const char16_t* mA;
        const char16_t* mB;
        bool mIgnoreCase;
        int mResult;
    } cases[] = {
        {u"abc", u"abd", false, -1}, {u"abc", u"ab", false, 1},    {u"ABC", u"abc", true, 0},
        {u"B", u"a", true, 1},       {u"\u00C4", u"\u00E4", true, -1}, {u"\uFFFF", u"a", false, 1},
        {u"", u"", false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringPtr(c.mA).Compare(c.mB, c.mIgnoreCase), c.mResult) << VexelTest::Narrow(c.mA);
    EXPECT_FALSE(StringPtr(u"\u00C4").IsEqual(u"\u00E4"));
    EXPECT_TRUE(StringPtr(u"Key").IsEqual(u"kEY"));
}

TEST(String, AssignKeepsExactCapacity)
{
    String text(u"hello");
    // Five units and the terminator.
    EXPECT_EQ(text.Capacity(), 6u);
    text = u"hi";
    EXPECT_EQ(text.Capacity(), 6u);  // a shorter text reuses the buffer
    EXPECT_EQ(text.Length(), 2u);
    text.Assign(u"ab\0cd", 5);
    EXPECT_EQ(text.Length(), 2u);  // an embedded NUL ends the text
    // Assign must cope with a source that lies in the buffer it is about to overwrite.
    text.Assign(text.Text() + 1, 1);  // a source inside the own buffer
    EXPECT_EQ(text.View(), u"b");
    text.Clear();
    EXPECT_EQ(text.Capacity(), 0u);
    EXPECT_EQ(text.Text(), EmptyText());
}

TEST(String, InsertRemoveAndSubString)
{
    String text(u"ace");
    // The text grows from ace to abce, abcde and abcdef. The last position equals the length,
    // which appends.
    text.Insert(1, u'b').Insert(3, u"d").Insert(5, u"f");
    EXPECT_EQ(text.View(), u"abcdef");
    EXPECT_EQ(text.Capacity(), 7u);
    // Position 7 is past the length of 6, so the call changes nothing.
    text.Insert(7, u"x");
    EXPECT_EQ(text.View(), u"abcdef");
    text.Insert(0, text.Text() + 4, 2);  // the inserted text may come from the string itself
    EXPECT_EQ(text.View(), u"efabcdef");

    text.Remove(8, 1);
    EXPECT_EQ(text.View(), u"efabcdef");
    text.Remove(2, 0);
    EXPECT_EQ(text.View(), u"efabcdef");
    // The count is cut to what follows position 6, here two units.
    text.Remove(6, 100);
    EXPECT_EQ(text.View(), u"efabcd");
    text.Remove(0, 2);
    EXPECT_EQ(text.View(), u"abcd");

    EXPECT_EQ(text.SubString(1, 2).View(), u"bc");
    EXPECT_EQ(text.SubString(2, 50).View(), u"cd");
    // Starting at the very end is allowed and gives an empty string without a buffer.
    EXPECT_EQ(text.SubString(4).Capacity(), 0u);
    EXPECT_EQ((String(u"a") + u"b" + String(u"c")).View(), u"abc");
    EXPECT_EQ((u"x" + String(u"y")).View(), u"xy");
}

TEST(String, TrimReplaceAndLower)
{
    String text(u"  \tab c\t ");
    EXPECT_EQ(text.Trim(u" \t").View(), u"ab c");
    String mixed(u"xXaxX");
    EXPECT_EQ(mixed.TrimLeft(u"x", true).View(), u"axX");
    // Without the ignore-case flag just the final X goes and the x before it stays.
    EXPECT_EQ(mixed.TrimRight(u'X').View(), u"ax");
    String all(u"xxx");
    // Trimming everything away keeps the buffer, unlike Clear or assigning empty text.
    EXPECT_EQ(all.TrimLeft(u'x').Capacity(), 3u + 1);
    EXPECT_TRUE(all.IsEmpty());

    String replaced(u"xxb");
    // The replacement contains the search text, so the scan has to go on behind what it inserted
    // or it would never end.
    EXPECT_EQ(replaced.Replace(u"b", u"bb").View(), u"xxbb");
    String many(u"aAaA");
    EXPECT_EQ(many.Replace(u"a", u"", true).View(), u"");
    String self(u"abab");
    EXPECT_EQ(self.Replace(u"ab", u"b").View(), u"bb");
    // An empty search text matches nowhere, so the string stays as it is.
    EXPECT_EQ(self.Replace(u"", u"z").View(), u"bb");
    String chars(u"a-B-b");
    EXPECT_EQ(chars.Replace(u'b', u'+', true).View(), u"a-+-+");

    String lower(u"ABC \u00C4z");
    EXPECT_EQ(lower.ToLower().View(), u"abc \u00C4z");
}

TEST(NarrowText, NullSafeCopiesAndCompares)
{
    EXPECT_EQ(NarrowLength(nullptr), 0u);
    char buffer[4] = {'#', '#', '#', '#'};
    // The count leaves out the terminator: three characters and a NUL fill all four bytes, so the
    // target needs one byte more than the count.
    NarrowCopy(buffer, "abcdef", 3);
    EXPECT_STREQ(buffer, "abc");
    NarrowCopy(buffer, nullptr, 3);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(NarrowCompare("ABC", "abc", true), 0);
    EXPECT_EQ(NarrowCompare("ABC", "abc"), -1);
    // As a signed char, 0xE9 would be negative and sort before the letter a.
    EXPECT_EQ(NarrowCompare("\xE9", "a"), 1);  // unsigned bytes
    EXPECT_EQ(NarrowCompare(nullptr, ""), 0);
}
