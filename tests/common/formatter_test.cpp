#include "common/string_formatter.h"

#include "support/consistency_reports.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Vexel;
using VexelTest::Narrow;

namespace {

std::string Text(const String& text)
{
    return Narrow(text.View());
}

// Takes its text by value because CleanResourceName gets a writable pointer; the copy keeps the
// literals in the tables out of reach.
std::string Clean(std::u16string text)
{
    return Narrow(CleanResourceName(text.data()));
}

std::vector<std::string> Pieces(const Array<String>& array)
{
    std::vector<std::string> pieces;
    for (const String& piece : array)
        pieces.push_back(Text(piece));
    return pieces;
}

} // namespace

TEST(Format, Conversions)
{
    // The results are formatted while the table is built. Precision pads integers with zeros
    // (0xABC under %.8x gives 00000abc), width pads with blanks, and 2.5 under %3.0f becomes 2
    // because a tie goes to the even digit.
    struct Case {
        String mResult;
        const char* mExpected;
    } cases[] = {
        {StringFormatter::Format(u"[%ls]", u"t\u00E9xt"), "[t\u00E9xt]"},
        {StringFormatter::Format(u"%d %d %u", -5, 2147483647, 4294967295u), "-5 2147483647 4294967295"},
        {StringFormatter::Format(u"%.8x %.2X %x %lx", 0xABCu, 0xAu, 0xDEADBEEFu, 255u), "00000abc 0A deadbeef ff"},
        {StringFormatter::Format(u"%3.2f|%3.0f|%10.5f", 3.14159, 2.5, 1.5), "3.14|  2|   1.50000"},
        {StringFormatter::Format(u"%.4d/%.2d", 7, 3), "0007/03"},
        {StringFormatter::Format(u"100%% %-4d|%5ls|", 1, u"ab"), "100% 1   |   ab|"},
        {StringFormatter::Format(u"%lld %hs %c", -9000000000LL, "narrow", int(u'Z')), "-9000000000 narrow Z"},
        {StringFormatter::Format(u"%ls", static_cast<const char16_t*>(nullptr)), "(null)"},
        {StringFormatter::Format(u"end %"), "end %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.mResult), c.mExpected);
}

TEST(Format, CutsLongResultsWithoutOverflow)
{
    std::u16string long_text(9000, u'x');
    String result = StringFormatter::Format(u"%ls", long_text.c_str());
    // Format cuts its result at 8191 characters, whether the excess comes from an argument or from
    // padding.
    EXPECT_EQ(result.Length(), 8191u);
    // Padding far beyond the buffer is cut the same way.
    EXPECT_EQ(StringFormatter::Format(u"%20000d", 1).Length(), 8191u);

    char16_t buffer[6];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // A length of 5 leaves room for four digits and the terminator. The sixth unit is a guard, and
    // the returned pointer refers to the caller's buffer.
    StringPtr cut = StringFormatter::FormatTo(buffer, 5, u"%d", 123456);
    EXPECT_EQ(cut.Text(), buffer);
    EXPECT_EQ(Narrow(cut.View()), "1234");
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(buffer[5], u'#');
}

TEST(Format, BadArgumentsReportAndLeaveEmptyText)
{
    VexelTest::ExpectConsistencyReport reports1("Failed : buffer != _null && length != 0 && format != _null");
    VexelTest::ExpectConsistencyReport reports2("Failed : format != _null");
    VexelTest::LogCapture log;
    char16_t buffer[4] = {u'a', u'b', u'c', 0};
    StringFormatter::FormatTo(buffer, 4, nullptr);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_TRUE(log.ErrorsContain("Assertion Failed : buffer != _null && length != 0 && format != _null"));
    // A zero length must not write at all.
    buffer[0] = u'a';
    StringFormatter::FormatTo(buffer, 0, u"x");
    EXPECT_EQ(buffer[0], u'a');
    EXPECT_TRUE(StringFormatter::Format(nullptr).IsEmpty());
    EXPECT_TRUE(log.ErrorsContain("Assertion Failed : format != _null\r\n"));
}

TEST(PathNames, FileNameAndDirectory)
{
    // Without further arguments the folder and the last extension are cut, so y.tar.gz keeps .tar.
    // The first flag keeps the extension, the second the folder as well.
    EXPECT_EQ(Text(StringFormatter::GetFileName(u"c:\\x\\y.tar.gz")), "y.tar");
    EXPECT_EQ(Text(StringFormatter::GetFileName(u"c:\\x\\y.tar.gz", true)), "y.tar.gz");
    EXPECT_EQ(Text(StringFormatter::GetFileName(u"c:\\x\\y.tar.gz", true, true)), "c:\\x\\y.tar.gz");
    // The dot belongs to the folder and isn't taken for the start of an extension.
    EXPECT_EQ(Text(StringFormatter::GetFileName(u"a.b\\c")), "c");
    EXPECT_EQ(Text(StringFormatter::GetFileName(u"a\\b.c.txt")), "b.c");
    // The backslash wins over a later slash; without one the slash, then the colon.
    EXPECT_EQ(Text(StringFormatter::GetFileName(u"a\\b/c.d", true)), "b/c.d");
    EXPECT_EQ(Text(StringFormatter::GetFileName(u"a/b:c", true)), "b:c");
    EXPECT_EQ(Text(StringFormatter::GetFileName(u"d:name.txt")), "name");

    // The backslash is the preferred separator here too; the slash counts only when there is none.
    EXPECT_EQ(Text(StringFormatter::GetDirectory(u"a/b\\c")), "a/b");
    EXPECT_EQ(Text(StringFormatter::GetDirectory(u"a\\b\\c", false)), "a");
    EXPECT_EQ(Text(StringFormatter::GetDirectory(u"a/b/c")), "a/b");
    EXPECT_EQ(Text(StringFormatter::GetDirectory(u"name")), "");
    EXPECT_EQ(Text(StringFormatter::GetDirectory(u"\\root")), "");

    // Cuts at the last dot of the whole path, even one inside a folder name, so d.x\file loses its
    // file name too. Pass it only paths whose last dot belongs to the file.
    EXPECT_EQ(Text(StringFormatter::RemoveExtension(u"d.x\\file")), "d");
    EXPECT_EQ(Text(StringFormatter::RemoveExtension(u"file")), "file");
    EXPECT_EQ(Text(StringFormatter::GetExtension(u"a.tar.gz")), "gz");
    EXPECT_EQ(Text(StringFormatter::GetExtension(u"file")), "");
}

TEST(PathNames, AbsoluteAndNormalised)
{
    // Two leading backslashes or a drive letter with a colon make a path absolute; nothing has to
    // follow the colon.
    for (const char16_t* path : {u"\\\\srv\\x", u"d:x", u"Z:"})
        EXPECT_TRUE(StringFormatter::IsAbsolutePath(path)) << Narrow(path);
    // A single leading backslash isn't enough, and the drive must be a plain Latin letter: a digit
    // or an accented letter fails.
    for (const char16_t* path : {u"\\x", u"1:", u"", u"c", u"x\\y", u"\u00E9:"})
        EXPECT_FALSE(StringFormatter::IsAbsolutePath(path)) << Narrow(path);

    // Slashes turn into backslashes, trailing separators go and a leading ./ is dropped. "./"
    // gives "." and not an empty text, so the trailing slash counts as the separator to remove.
    struct {
        const char16_t* mIn;
        const char* mOut;
    } cases[] = {{u"a/b//", "a\\b"}, {u"./a/b", "a\\b"}, {u".", "."}, {u"./", "."}, {u"", ""}, {u"\\\\", ""}};
    for (const auto& c : cases) {
        String path(c.mIn);
        EXPECT_EQ(Text(StringFormatter::NormalisePath(path)), c.mOut) << Narrow(c.mIn);
    }
    // Unlike NormalisePath, this one lower-cases as well.
    EXPECT_EQ(Text(StringFormatter::NormaliseDirectory(u"./Data/Maps/")), "data\\maps");
}

TEST(PathNames, CleanResourceName)
{
    struct {
        const char16_t* mIn;
        const char* mOut;
    } cases[] = {
        {u"http://h/a:b", "h#a#b"},
        {u"http://h:80/a\\b", "h#80#a#b"},
        {u"HTTP://h/a", "HTTP:\\\\h\\a"},  // callers lower-case first
        {u"a\\b\\..\\c", "a\\c"},
        {u"a/b/../c", "a\\c"},
        {u"a\\.\\b", "a\\b"},
        {u"a\\b\\..\\..\\c", "c"},
        {u"..\\a", "..\\a"},
        {u".\\a\\..\\b", ".\\a\\..\\b"},
        {u"x.\\y", "xy"},
        {u"a\\b\\c\\..\\d", "a\\b\\d"},
        {u"a\\b\\..", "a\\b\\.."},  // no backslash after the dots: nothing to fold
        {u"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Clean(c.mIn), c.mOut) << Narrow(c.mIn);
}

TEST(PathNames, ResourceNames)
{
    EXPECT_EQ(Text(StringFormatter::MakeResourceName(u"Maps", u"Town/A.png")), "maps\\town\\a.png");
    // Folding happens after joining: maps\sub\..\b.png gives maps\b.png, so a name can climb out
    // of its directory.
    EXPECT_EQ(Text(StringFormatter::MakeResourceName(u"maps\\sub", u"..\\b.png")), "maps\\b.png");
    // A directory of "." counts as none.
    EXPECT_EQ(Text(StringFormatter::MakeResourceName(u".", u"A")), "a");
    EXPECT_EQ(Text(StringFormatter::MakeResourceName(u"", u"A\\.\\B")), "a\\b");
    // An absolute name replaces the directory instead of being appended to it.
    EXPECT_EQ(Text(StringFormatter::MakeResourceName(u"maps", u"C:\\x")), "c:\\x");
    EXPECT_EQ(Text(StringFormatter::MakeResourceName(u"", u"HTTP://Host:8/X")), "host#8#x");
    EXPECT_EQ(Text(StringFormatter::ResourceName(u"Dir/./File.TXT")), "dir\\file.txt");
}

TEST(Split, PiecesAndTrimming)
{
    // A blank piece in the middle stays as an empty one, but a last piece made only of blanks is
    // dropped: "a," gives two pieces and "a, " just one. Empty text still gives one empty piece.
    struct {
        const char16_t* mText;
        std::vector<std::string> mPieces;
    } cases[] = {
        {u"a,,b", {"a", "", "b"}},
        {u"a,", {"a", ""}},
        {u"a, ", {"a"}},
        {u"", {""}},
        {u" a ; b\t,c ", {"a", "b", "c"}},
        {u", ,x", {"", "", "x"}},
    };
    for (const auto& c : cases) {
        Array<String> out;
        // Any character of the third argument separates; those of the fourth are trimmed from both
        // ends of a piece.
        StringFormatter::Split(c.mText, out, u",;", u" \t");
        EXPECT_EQ(Pieces(out), c.mPieces) << Narrow(c.mText);
    }
    // Pieces are appended to what the array holds.
    Array<String> out;
    out.Append(String(u"kept"));
    StringFormatter::Split(u"x", out, u",", u"");
    EXPECT_EQ(Pieces(out), (std::vector<std::string>{"kept", "x"}));
}

TEST(Split, EmptyDivisionReportsAndKeepsWholeText)
{
    VexelTest::ExpectConsistencyReport reports("division != L\"\"");
    VexelTest::LogCapture log;
    Array<String> out;
    StringFormatter::Split(u"a,b", out, u"", u"");
    EXPECT_TRUE(log.ErrorsContain("Assertion Failed : division != L\"\""));
    EXPECT_EQ(Pieces(out), (std::vector<std::string>{"a,b"}));
}

TEST(Split, CommandLine)
{
    // Quotes protect blanks and are removed, and they may start inside a word, so a"b c"d is one
    // argument. An empty pair gives no argument, an open quote runs to the end, and an empty line
    // gives none at all, where Split would give one empty piece.
    struct {
        const char16_t* mLine;
        std::vector<std::string> mArguments;
    } cases[] = {
        {u"prog /copy \"C:\\Program Files\\x\"  y", {"prog", "/copy", "C:\\Program Files\\x", "y"}},
        {u"a \"\" b", {"a", "b"}},
        {u"\t a\"b c\"d\t", {"ab cd"}},
        {u"\"unterminated text", {"unterminated text"}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        Array<String> out;
        StringFormatter::SplitCommandLine(c.mLine, out);
        EXPECT_EQ(Pieces(out), c.mArguments) << Narrow(c.mLine);
    }
}
