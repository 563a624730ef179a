#include "platform/process.h"

#include "scoped_environment.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

using namespace Vexel;
using VexelTest::ReadFileBytes;
using VexelTest::TempDir;
using VexelTest::Wide;

namespace {

String W(const std::string& text)
{
    return String(Wide(text));
}

// A program that writes its working directory and then each argument on a line of its own to
// record (through a rename, so the file appears complete).
std::string WriteRecorder(const TempDir& dir, const std::string& name, const std::string& record)
{
    std::string path = dir.Write(name, "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + record +
                                           ".part' && mv '" + record + ".part' '" + record + "'\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// Waits for the child to leave its record; children run at their own pace.
std::string AwaitRecord(const std::string& path)
{
    for (int i = 0; i < 2000 && !std::filesystem::exists(path); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ReadFileBytes(path);
}

} // namespace

TEST(Process, StartsProgramFromItsDirectoryWithExactArguments)
{
    TempDir dir;
    std::string record = dir / "record";
    WriteRecorder(dir, "tool.exe", record);
    std::string work = std::filesystem::canonical(dir.Path()).string();
    ASSERT_TRUE(StartProcess(u"tool.exe one \"two words\" $(touch${IFS}pwned);x", W(work)));
    EXPECT_EQ(AwaitRecord(record), work + "\none\ntwo words\n$(touch${IFS}pwned);x\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(Process, StartFailures)
{
    TempDir dir;
    EXPECT_FALSE(StartProcess(u"", u""));
    EXPECT_FALSE(StartProcess(u"vexel-no-such-program-here", W(dir.Path().string())));
    dir.Write("plain.txt", "not a program");
    EXPECT_FALSE(StartProcess(W(dir / "plain.txt"), u""));
    EXPECT_FALSE(StartProcess(u"/bin/true", W(dir / "missing-directory")));
}

// The desktop's opener is replaced by recorders on the PATH.
class ShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        mBin = mDir.Path() / "bin";
        std::filesystem::create_directory(mBin);
        mEnvironment.Set("PATH", mBin.string() + ":/usr/bin:/bin");
    }
    void AddRecorder(const std::string& name) { WriteRecorder(mDir, "bin/" + name, mDir / (name + ".record")); }
    std::string Record(const std::string& name) { return AwaitRecord(mDir / (name + ".record")); }
    // The record without its first line (the working directory).
    std::string Arguments(const std::string& name)
    {
        std::string text = Record(name);
        return text.substr(text.find('\n') + 1);
    }

    TempDir mDir;
    std::filesystem::path mBin;
    VexelTest::ScopedEnvironment mEnvironment;
};

TEST_F(ShellTest, OpenWithShellPassesTheFirstArgumentWhole)
{
    AddRecorder("xdg-open");
    EXPECT_FALSE(OpenWithShell(u""));
    EXPECT_FALSE(OpenWithShell(u"   "));
    ASSERT_TRUE(OpenWithShell(u"\"http://example.test/a page?x=1&y=$(id)\" ignored"));
    EXPECT_EQ(Arguments("xdg-open"), "http://example.test/a page?x=1&y=$(id)\n");
}

TEST(Process, CheckedBytesRunWhateverTheFileBecomesAndGiveTheirExitStatus)
{
    TempDir dir;
    std::string record = dir / "record";
    std::string path = WriteRecorder(dir, "setup.exe", record);
    ByteBuffer checked;
    std::string bytes = ReadFileBytes(path);
    checked.Assign(bytes.data(), _dword(bytes.size()));
    // Another program of the player's swaps the file right after the check.
    dir.Write("setup.exe", "#!/bin/sh\ntouch '" + (dir / "swapped") + "'\n");
    int child = StartProgramBytes(checked, W("\"" + path + "\" -s \"a b\""));
    ASSERT_GT(child, 0);
    int exitCode = -2;
    ASSERT_TRUE(ProgramEnded(child, true, exitCode));
    EXPECT_EQ(exitCode, 0);
    std::string text = ReadFileBytes(record);
    EXPECT_EQ(text.substr(text.find('\n') + 1), "-s\na b\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "swapped"));

    struct Case {
        const char* mProgram;
        int mExit;
    } cases[] = {{"#!/bin/sh\nexit 3\n", 3}, {"#!/bin/sh\nkill -9 $$\n", -1}};
    for (const Case& c : cases) {
        checked.Assign(c.mProgram, _dword(std::strlen(c.mProgram)));
        child = StartProgramBytes(checked, W(path));
        ASSERT_GT(child, 0);
        ASSERT_TRUE(ProgramEnded(child, true, exitCode));
        EXPECT_EQ(exitCode, c.mExit) << c.mProgram;
    }
    // Bytes that are no program do not start.
    checked.Assign("plain text", 10);
    EXPECT_EQ(StartProgramBytes(checked, W(path)), -1);
    EXPECT_EQ(StartProgramBytes(checked, u""), -1);
}
TEST_F(ShellTest, RunProgramStartsProgramsAndOpensDocuments)
{
    AddRecorder("xdg-open");
    std::string program = WriteRecorder(mDir, "game.exe", mDir / "game.record");
    ASSERT_TRUE(RunProgram(W(program), u"--level \"two words\""));
    EXPECT_EQ(Arguments("game"), "--level\ntwo words\n");
    std::string document = mDir.Write("readme.txt", "text");
    ASSERT_TRUE(RunProgram(W(document), u"ignored"));
    EXPECT_EQ(Arguments("xdg-open"), document + "\n");
}

TEST(Process, ReadProgramOutputWaitsForTheExitStatus)
{
    String output;
    ASSERT_TRUE(ReadProgramOutput(u"/bin/echo \"a  b\" c", output));
    EXPECT_EQ(output, u"a  b c\n");
    EXPECT_FALSE(ReadProgramOutput(u"/bin/sh -c \"echo partial; exit 3\"", output));
    EXPECT_FALSE(ReadProgramOutput(u"vexel-no-such-program-here", output));
    EXPECT_FALSE(ReadProgramOutput(u"", output));
    // Far more than is kept: the child is not left blocked on a full pipe.
    ASSERT_TRUE(ReadProgramOutput(u"/bin/sh -c \"yes | head -c 300000\"", output));
    EXPECT_EQ(output.Length(), 65536u);
}
