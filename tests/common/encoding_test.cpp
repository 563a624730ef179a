#include "common/memory.h"
#include "common/string_encoding.h"

#include "support/consistency_reports.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vexel;
using namespace Vexel::StringEncoding;

namespace {

// Converts with a freshly allocated result.
std::string ToUtf8(const std::u16string& text, int maxUnits = -1)
{
    // No case has 99 characters, so a converter that fails to set the length is noticed.
    _dword length = 99;
    char* bytes = UnicodeToUTF8(nullptr, 0, text.c_str(), maxUnits, &length);
    std::string result(bytes, length);
    EXPECT_EQ(bytes[length], 0);
    // A null destination makes the converter allocate, and the caller owns that block. The text is
    // copied into result before it is freed.
    Free(bytes);
    return result;
}

std::u16string FromUtf8(const std::string& bytes, int maxBytes = -1)
{
    _dword length = 99;
    char16_t* units = UTF8ToUnicode(nullptr, 0, bytes.c_str(), maxBytes, &length);
    std::u16string result(units, length);
    EXPECT_EQ(units[length], 0);
    Free(units);
    return result;
}

} // namespace

TEST(Utf8, Encoding)
{
    EXPECT_EQ(ToUtf8(u"A\u00E9"), "A\xC3\xA9");
    EXPECT_EQ(ToUtf8(u"\u20AC"), "\xE2\x82\xAC");
    // Surrogate halves are encoded one by one.
    EXPECT_EQ(ToUtf8(u"\U0001F600"), "\xED\xA0\xBD\xED\xB8\x80");
    // The limit counts source units, and conversion stops there although the text goes on.
    EXPECT_EQ(ToUtf8(u"abcdef", 3), "abc");
    EXPECT_EQ(ToUtf8(u""), "");
}

TEST(Utf8, EncodingIntoShortBuffers)
{
    // The full text takes 1 + 2 + 3 bytes plus the terminator, so 7 is the smallest capacity that
    // holds it. At 6 the euro sign would leave no room for the terminator and is dropped whole.
    struct {
        _dword mCapacity;
        const char* mExpected;
        bool mTruncated;
    } cases[] = {
        {5, "a\xC3\xA9", true},  // the euro sign would reach the capacity
        {6, "a\xC3\xA9", true},
        {7, "a\xC3\xA9\xE2\x82\xAC", false},
        {1, "", true},
    };
    for (const auto& c : cases) {
        char buffer[8];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        _dword length = 99;
        bool truncated = false;
        UnicodeToUTF8(buffer, c.mCapacity, u"a\u00E9\u20AC", -1, &length, &truncated);
        EXPECT_EQ(std::string(buffer, length), c.mExpected) << c.mCapacity;
        EXPECT_EQ(buffer[length], 0);
        EXPECT_EQ(truncated, c.mTruncated) << c.mCapacity;
        // The byte right after the stated capacity must keep its fill, which is why the buffer has
        // one byte more than the largest capacity.
        EXPECT_EQ(buffer[c.mCapacity], '#');
    }
    // A real buffer with capacity 0 is not a request to allocate: nothing is written, not even a
    // terminator, and the text counts as truncated. The length pointer may be null.
    char untouched = '#';
    bool truncated = false;
    UnicodeToUTF8(&untouched, 0, u"a", -1, nullptr, &truncated);
    EXPECT_EQ(untouched, '#');
    EXPECT_TRUE(truncated);
}

TEST(Utf8, Decoding)
{
    struct {
        std::string mBytes;
        std::u16string mUnits;
    } cases[] = {
        {"A\xC3\xA9\xE2\x82\xAC", u"A\u00E9\u20AC"},
        {"\xF0\x9F\x98\x80" "A", u"A"},             // 4-byte sequences are dropped
        {"ab\xC3", u"ab"},                          // a lead without its continuation
        {"ab\xE2\x82", u"ab"},
        {"\x80\xBFx", u"x"},                        // stray continuation bytes
        {"\xC3" "A", u"\u00C1"},                    // continuations are not validated
        {"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},  // halves encoded one by one come back whole
        {"a\xC0\xAF" "b", u"a\uFFFDb"},                // overlong forms are no "/" or "."
        {"\xC1\xAE\xE0\x80\xAF", u"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromUtf8(c.mBytes), c.mUnits) << c.mBytes;
    EXPECT_EQ(FromUtf8("abc\xC3\xA9", 4), u"abc");
    EXPECT_EQ(FromUtf8(std::string("ab\0cd", 5), 5), u"ab");
}

TEST(Utf8, DecodingIntoShortBuffers)
{
    // The capacity passed is 3, so the fourth unit is a guard. Two characters and the terminator
    // fill the rest.
    char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
    _dword length = 99;
    bool truncated = false;
    UTF8ToUnicode(buffer, 3, "abcd", -1, &length, &truncated);
    EXPECT_EQ(std::u16string(buffer, length), u"ab");
    EXPECT_EQ(buffer[2], 0);
    EXPECT_EQ(buffer[3], u'#');
    EXPECT_TRUE(truncated);
    // The flag is still true from the call above, so this also shows that a fitting text resets
    // it.
    UTF8ToUnicode(buffer, 3, "ab", -1, &length, &truncated);
    EXPECT_FALSE(truncated);
    UTF8ToUnicode(buffer + 3, 0, "ab", -1, &length, &truncated);
    EXPECT_EQ(buffer[3], u'#');
    EXPECT_EQ(length, 0u);
}

TEST(CodePage, RoundTripsAndCutsWholeCharacters)
{
    const std::u16string text = u"h\u00E9 \u4E2D \U0001F600";
    _dword length = 0;
    char* narrow = UnicodeToAnsi(nullptr, 0, text.c_str(), -1, &length);
    EXPECT_EQ(std::string(narrow, length), "h\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80");
    char16_t* wide = AnsiToUnicode(nullptr, 0, narrow, -1, &length);
    EXPECT_EQ(std::u16string(wide, length), text);
    Free(narrow);
    Free(wide);

    // A cut never leaves half a character behind.
    char bytes[5];
    UnicodeToAnsi(bytes, 5, u"a\u4E2D\u4E2D", -1, &length);
    EXPECT_EQ(std::string(bytes, length), "a\xE4\xB8\xAD");
    char16_t units[3];
    AnsiToUnicode(units, 3, "a\xF0\x9F\x98\x80", -1, &length);
    EXPECT_EQ(std::u16string(units, length), u"a");
    EXPECT_EQ(units[1], 0);

    // Lone surrogates and invalid bytes become the default characters.
    EXPECT_EQ(VexelTest::Narrow(u"x\xD800y"), "x?y");
    EXPECT_EQ(VexelTest::Wide("x\xFFy\xE4\xB8"), u"x\uFFFDy\uFFFD\uFFFD");
    wide = AnsiToUnicode(nullptr, 0, "..\xC0\xAF\xE0\x80\xAE\xF0\x80\x80\xAF", -1, &length);
    EXPECT_EQ(std::u16string(wide, length), u".." + std::u16string(9, u'\uFFFD'));
    Free(wide);
    // An explicit length converts embedded NULs too.
    AnsiToUnicode(units, 3, "a\0b", 3, &length);
    EXPECT_EQ(length, 2u);
}

TEST(Encodings, NullSourceReportsAndGivesEmptyText)
{
    VexelTest::ExpectConsistencyReport reports("str != _null");
    VexelTest::LogCapture log;
    _dword length = 99;
    char* narrow = UnicodeToUTF8(nullptr, 0, nullptr, -1, &length);
    EXPECT_TRUE(log.ErrorsContain("Assertion Failed : str != _null"));
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow[0], 0);
    EXPECT_EQ(length, 0u);
    Free(narrow);
    char16_t units[2] = {u'#', u'#'};
    AnsiToUnicode(units, 2, nullptr, -1, &length);
    EXPECT_EQ(units[0], 0);
}
