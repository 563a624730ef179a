#include "platform/log_file.h"

#include "common/engine_globals.h"
#include "common/log.h"
#include "common/string_formatter.h"
#include "platform/file.h"
#include "platform/system_info.h"

#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

using namespace Vexel;
using VexelTest::Narrow;
using VexelTest::ReadFileBytes;
using VexelTest::TempDir;

namespace {

// Runs the test inside a temporary directory with both channels unrouted, and puts both back.
class LogFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedTrace = Globals().mTraceSink;
        mSavedError = Globals().mErrorSink;
        Globals().mTraceSink = LogSink();
        Globals().mErrorSink = LogSink();
        // EnterDirectory hands back the directory it left, which TearDown needs to return there.
        mSavedDirectory = EnterDirectory(String(VexelTest::Wide(mDir.Path().string())));
    }
    void TearDown() override
    {
        // Closing the files also clears their routes, so it comes before the saved sinks are put
        // back; in the other order it could wipe them.
        CloseLogFiles();
        SetLogEnabled(true);
        EnterDirectory(mSavedDirectory);
        Globals().mTraceSink = mSavedTrace;
        Globals().mErrorSink = mSavedError;
    }
    std::string LogPath(const std::string& middle) const
    {
        // Log names begin with the file name of the running program, so the path is built from it
        // and not written out.
        return mDir / (Narrow(StringFormatter::GetFileName(GetModulePath()).View()) + middle);
    }
    // The file's text after its byte-order mark, as UTF-8.
    static std::string Text(const std::string& path)
    {
        std::string bytes = ReadFileBytes(path);
        std::u16string text;
        // Starts at 2 to skip the mark and joins the low byte with the high byte after it: 41 00
        // gives 0x0041. The i + 1 bound leaves out an odd last byte.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += char16_t(_byte(bytes[i]) | (_byte(bytes[i + 1]) << 8));
        return Narrow(text);
    }

    TempDir mDir;
    LogSink mSavedTrace, mSavedError;
    String mSavedDirectory;
};

// The text with each line's leading stamp "YYYY/MM/DD-hh:mm:ss " replaced by "<stamp>".
std::string Stamped(const std::string& text)
{
    // A 'd' matches one digit and any other character matches itself, 20 characters in all.
    const std::string pattern = "dddd/dd/dd-dd:dd:dd ";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // Too little text left for a whole stamp means no match, which also keeps text[i + k] in
        // range below.
        bool stamp = text.size() - i >= pattern.size();
        for (std::size_t k = 0; stamp && k < pattern.size(); k++)
            stamp = pattern[k] == 'd' ? std::isdigit(_byte(text[i + k])) != 0 : text[i + k] == pattern[k];
        if (stamp) {
            out += "<stamp>";
            i += pattern.size();
        }
        // Copies through the line feed so that the next pass begins at a line start; a stamp in
        // the middle of a line is therefore left alone. A last line without a line feed runs to
        // the end of the text.
        std::size_t end = text.find('\n', i);
        end = end == std::string::npos ? text.size() : end + 1;
        out += text.substr(i, end - i);
        i = end;
    }
    return out;
}

} // namespace

TEST_F(LogFileTest, FilesHoldEveryLineAndFailuresOnce)
{
    OpenLogFiles(u"mc1234");
    std::string tracePath = LogPath("-mc1234-[Trace].log"), errorPath = LogPath("-mc1234-[Error].log");
    ASSERT_TRUE(std::filesystem::exists(tracePath));
    ASSERT_TRUE(std::filesystem::exists(errorPath));
    EXPECT_EQ(Globals().mCloseLogs, CloseLogFiles);

    TraceLog(u"[MC] started %d", 5);
    TraceLog(u"");
    WarningLog(u"[FG] broken \u00e9");
    // Longer than one log line may be: the expected text below keeps 8191 of the 10000 characters.
    TraceLog(u"%ls", std::u16string(10000, u'x').c_str());
    SetLogEnabled(false);
    TraceLog(u"[MC] dropped");
    ErrorLog(u"[MC] dropped");
    SetLogEnabled(true);
    CloseLogFiles();
    // Static because the lambda captures nothing and so could not reach a local variable.
    static std::u16string sDebugOutput;
    SetDebugOutput([](const char16_t* text) { sDebugOutput += text; });
    TraceLog(u"[MC] after close");  // back on the debugger output, not in the file
    SetDebugOutput(nullptr);
    EXPECT_NE(Narrow(sDebugOutput).find("[MC] after close\n"), std::string::npos);

    std::string bytes = ReadFileBytes(tracePath);
    // The mark and one UTF-16 character take two bytes each, so four bytes make the index 2 below
    // valid.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(bytes[2], '2');  // the first stamp follows the mark directly
    // The warning stands in the trace file as well as in the error file, while the lines logged
    // when logging was off or after the close are in neither.
    EXPECT_EQ(Stamped(Text(tracePath)), "<stamp>[MC] started 5\r\n<stamp>\r\n<stamp>[FG] broken \u00e9\r\n<stamp>" +
                                             std::string(8191, 'x') + "\r\n");
    EXPECT_EQ(Stamped(Text(errorPath)), "<stamp>[FG] broken \u00e9\r\n");
    EXPECT_EQ(Globals().mTraceSink.mWrite, nullptr);
}

TEST_F(LogFileTest, FilesAndTheirFolderAreThePlayersAlone)
{
    namespace fs = std::filesystem;
    // An older log of the same name, readable by all, and a folder open to all.
    std::string old = mDir.Write(fs::path(LogPath("-mc1-[Trace].log")).filename(), "old");
    fs::permissions(old, fs::perms(0644));
    fs::permissions(mDir.Path(), fs::perms(0755));
    OpenLogFiles(u"mc1");
    for (const std::string& path : {old, LogPath("-mc1-[Error].log")})
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0600)) << path;
    EXPECT_EQ(fs::status(mDir.Path()).permissions() & fs::perms::all, fs::perms(0700));
}

TEST_F(LogFileTest, EmptyTagAndUncreatableFile)
{
    // A directory where the trace file should go: that channel keeps its route.
    std::filesystem::create_directory(LogPath("-[Trace].log"));
    // With an empty tag the name has a single hyphen before the bracket, as in "-[Error].log".
    OpenLogFiles(u"");
    EXPECT_EQ(Globals().mTraceSink.mWrite, nullptr);
    EXPECT_EQ(Globals().mErrorSink.mWrite, FileLogSink);
    ErrorLog(u"[RM] only here");
    // The file is read while still open, so the line must have reached it by the time ErrorLog
    // returns.
    EXPECT_THAT(Text(LogPath("-[Error].log")), testing::HasSubstr("[RM] only here\r\n"));
}

TEST_F(LogFileTest, ConsoleRouteWritesFailuresOnce)
{
    // Both channels lead to the same console, where a failure sent through each of them would show
    // twice.
    Globals().mTraceSink = {ConsoleLogSink, nullptr};
    Globals().mErrorSink = {ConsoleLogSink, nullptr};
    testing::internal::CaptureStdout();
    WarningLog(u"[DL] failed %ls", u"here");
    ErrorLog(u"report\r\nsecond line");
    std::string output = testing::internal::GetCapturedStdout();
    // A message gets one stamp however many lines it has, and its inner CR LF comes out as LF.
    EXPECT_EQ(Stamped(output), "<stamp>[DL] failed here\n<stamp>report\nsecond line\n");
}

TEST_F(LogFileTest, StandardErrorLinesEndInLineFeedAlone)
{
    // SetUp left both sinks empty, and in that state lines go to standard error.
    testing::internal::CaptureStderr();
    TraceLog(u"[MC] unrouted");
    ErrorLog(u"report\r\nsecond line");
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Stamped(output), "<stamp>[MC] unrouted\n<stamp>report\nsecond line\n");
}
