/*
 * Checks how TextBuffer finds a value by section and key in INI text. Each lookup scans from the
 * start of the buffer to the first matching header, then reads key lines until it finds the key,
 * meets the next header or hits a line it can't read as a key. The tables cover what counts as a
 * header, which lines are skipped and which end the search, and the encodings of the source bytes.
 */
#include "common/text_buffer.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace Vexel;
using VexelTest::Narrow;

namespace {

// Looks the key up the way the launcher's getIniValue does: no separators.
std::optional<std::string> Lookup(const std::string& text, const char16_t* section, const char16_t* key)
{
    TextBuffer buffer;
    buffer.Init();
    buffer.SetSeparators(u"");
    // The size is passed along because UTF-16 text contains zero bytes, which would end a plain C
    // string early.
    buffer.Assign(text.data(), _dword(text.size()));
    // A failed lookup must leave the caller's value alone, so callers can preset a default. The
    // marker text makes a stray write visible.
    String value(u"untouched");
    if (!buffer.FindIniValue(section, key, value)) {
        EXPECT_EQ(Narrow(value.View()), "untouched");
        // No value is kept apart from an empty one: a line "k=" returns an empty text, not
        // nullopt.
        return std::nullopt;
    }
    return Narrow(value.View());
}

} // namespace

TEST(IniLookup, FindsKeysOnlyInsideTheWantedSection)
{
    // Only the first [Main] block is searched. The next header ends it, so "second" isn't found
    // although a later [main] holds it, and "key" isn't found because it stands outside. The blank
    // line before "Late" doesn't stop the search.
    const std::string text =
        "key=before\r\n"
        "[other]\r\nkey=other\r\n"
        "[Main]\r\n"
        "Name = Value\r\n"
        "\"Quoted\" = Q\r\n"
        "'single'=S\r\n"
        "Double==D\r\n"
        "Spaced =  \"in quotes\"  \r\n"
        "   \r\n"
        "Late=L\r\n"
        "[next]\r\nafter=1\r\n"
        "[main]\r\nsecond=2\r\n";
    // Names match in any case. Quotes around a key are removed while quotes in a value stay, and a
    // doubled equals sign counts as one.
    struct {
        const char16_t* mKey;
        std::optional<std::string> mValue;
    } cases[] = {
        {u"name", "Value"},     {u"quoted", "Q"},          {u"SINGLE", "S"},
        {u"double", "D"},       {u"spaced", "\"in quotes\""}, {u"late", "L"},
        {u"key", std::nullopt}, {u"after", std::nullopt},  {u"second", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lookup(text, u"main", c.mKey), c.mValue) << Narrow(c.mKey);
}

TEST(IniLookup, SectionHeaders)
{
    // Blanks outside the brackets are ignored, but inside them they belong to the name, so [ main
    // ] is another section. The closing bracket is required.
    struct {
        const char* mHeader;
        bool mOpens;
    } cases[] = {{"[main]", true}, {"[MAIN]", true}, {"[[main]]", true}, {"  [main]  ", true}, {"[ main ]", false},
                 {"[main", false}, {"[mainx]", false}};
    for (const auto& c : cases) {
        std::string text = std::string(c.mHeader) + "\nk=v\n";
        EXPECT_EQ(Lookup(text, u"main", u"k").has_value(), c.mOpens) << c.mHeader;
    }
    EXPECT_EQ(Lookup("[]\nk=v\n", u"", u"k"), "v");
}

TEST(IniLookup, LinesThatEndTheLookup)
{
    // A line that yields no key ends the search, even though k=v follows it. A semicolon marks a
    // comment only in the first column; after a blank the line is read as a key line and fails for
    // want of an equals sign.
    struct {
        const char* mText;
        std::optional<std::string> mValue;
    } cases[] = {
        {"[s]\nno equals here\nk=v\n", std::nullopt},
        {"[s]\n ;indented comment\nk=v\n", std::nullopt},
        {"[s]\n;k=comment\nk=v\n", "v"},
        {"[s]\n;k=1\n", std::nullopt},
        {"[s]\n\"k\nk=v\n", std::nullopt},         // quote never closed
        {"[s]\n\"k\" v\nk=v\n", std::nullopt},     // no '=' after the quoted key
        {"[s]\r\n\r\n\r\nk=\r\n", ""},             // an empty value is a value
        {"[s]\nk=v", "v"},                          // no line end at the end of the file
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lookup(c.mText, u"s", u"k"), c.mValue) << c.mText;
}

TEST(IniLookup, ReadsEveryEncodingAndRestartsEachTime)
{
    std::string utf16("\xFF\xFE", 2);
    for (char16_t unit : std::u16string(u"[s]\r\nk=\u00E9t\u00E9\r\n")) {
        // Low byte first, to match the FF FE mark: U+00E9 is stored as E9 00.
        utf16 += char(unit & 0xFF);
        utf16 += char(unit >> 8);
    }
    EXPECT_EQ(Lookup(utf16, u"S", u"K"), "\u00E9t\u00E9");
    EXPECT_EQ(Lookup("\xEF\xBB\xBF[s]\nk=\xC3\xA9\n", u"s", u"k"), "\u00E9");

    TextBuffer buffer;
    buffer.SetSeparators(u"");
    std::string text = "[a]\nx=1\n[b]\ny=2\n";
    buffer.Assign(text.data(), _dword(text.size()));
    String value;
    EXPECT_TRUE(buffer.FindIniValue(u"b", u"y", value));
    // Section a lies before the b just found, so this works only if each lookup starts again at
    // the top.
    EXPECT_TRUE(buffer.FindIniValue(u"a", u"x", value));
    EXPECT_EQ(Narrow(value.View()), "1");
}
