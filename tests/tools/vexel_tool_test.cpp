// Runs the built vexel tool on files in a temporary directory: its data commands.
#include "support/test_support.h"
#include "tools/tool_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using VexelTest::ReadFileBytes;
using VexelTest::Result;
using VexelTest::RunTool;
using VexelTest::ToolPath;
using VexelTest::TempDir;

namespace {

// Every entry of the directory except the captured output.
std::vector<std::string> Entries(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        std::string name = entry.path().filename().string();
        if (name != ".stdout" && name != ".stderr")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Builds 172630 bytes in which the same 300 lines, 2590 bytes together, repeat about 67 times. The
// tests rely on its packing far smaller while still giving a container long enough to cut in half.
std::string Compressible()
{
    std::string text;
    for (int i = 0; i < 20000; i++)
        text += "line " + std::to_string(i % 300) + "\n";
    return text;
}

} // namespace

// For "abc" the resource digest is the MD5 with its 16 bytes in reverse order: the MD5 begins 90
// 01 50 98 and the digest ends 98 50 01 90. For 56 bytes the two differ in more than order, as the
// value in MD5PrintsTheUsualHexForm shows, so one command's output cannot be derived from the
// other's.
TEST(VexelTool, DigestPrintsTheResourceDigest)
{
    TempDir dir;
    std::string abc = dir.Write("abc.txt", "abc");
    // 56 is the shortest length at which MD5 padding spills into a second block: 56 bytes, one
    // marker byte and the 8-byte length make 65, over the 64 of a block.
    std::string a56 = dir.Write("a56.txt", std::string(56, 'a'));
    // 200000 bytes cross several 64 KiB read blocks.
    std::string big = dir.Write("big.bin", std::string(200000, 'a'));

    Result result = RunTool(dir, {"digest", abc, a56});
    EXPECT_EQ(result.mExit, 0) << result.mErr;
    EXPECT_EQ(result.mOut, "727fe1287d3f96d6b04fd23c98500190  " + abc + "\n"
                               "bb5988ca0a8bedaa49314d8c52299795  " + a56 + "\n");

    // The published digest file holds the digits alone: a line end makes the launcher refuse it.
    result = RunTool(dir, {"digest", "--bare", abc});
    EXPECT_EQ(result.mOut, "727fe1287d3f96d6b04fd23c98500190");
    // Bare digits carry no file name, so two files in one call are refused, and not even the first
    // digest is printed.
    result = RunTool(dir, {"digest", "--bare", abc, a56});
    EXPECT_EQ(result.mExit, 1);
    EXPECT_EQ(result.mOut, "");

    Result whole = RunTool(dir, {"md5", big});
    EXPECT_EQ(whole.mOut, "561b1994f6baacd6e5eaf4baaa12849f  " + big + "\n");
}

TEST(VexelTool, MD5PrintsTheUsualHexForm)
{
    TempDir dir;
    std::string empty = dir.Write("empty", "");
    std::string a56 = dir.Write("a56", std::string(56, 'a'));
    Result result = RunTool(dir, {"md5", empty, a56});
    EXPECT_EQ(result.mExit, 0);
    EXPECT_EQ(result.mOut, "d41d8cd98f00b204e9800998ecf8427e  " + empty + "\n"
                               "3b0c8ac703f828b04c6c197006d17218  " + a56 + "\n");
}

TEST(VexelTool, DigestCommandsNameMissingFilesAndGoOn)
{
    TempDir dir;
    std::string abc = dir.Write("abc", "abc");
    for (const char* command : {"digest", "md5"}) {
        // The readable file stands between the two bad ones: its output line shows that the tool
        // went on after a failure, and the directory's message that it went on after a success.
        // The exit status still reports failure.
        Result result = RunTool(dir, {command, dir / "missing", abc, dir.Path().string()});
        EXPECT_NE(result.mExit, 0) << command;
        EXPECT_NE(result.mErr.find(dir / "missing"), std::string::npos) << result.mErr;
        EXPECT_NE(result.mErr.find("No such file"), std::string::npos) << result.mErr;
        EXPECT_NE(result.mErr.find("is a directory"), std::string::npos) << result.mErr;
        EXPECT_NE(result.mOut.find(abc), std::string::npos) << command;
    }
    EXPECT_NE(RunTool(dir, {"digest"}).mExit, 0);
}

// Runs the default method first and --lzma second. The second round writes over data.pak and
// back.txt from the first, so both commands must be able to replace an existing output.
TEST(VexelTool, PackAndUnpackRoundTrip)
{
    TempDir dir;
    const std::string data = Compressible();
    std::string in = dir.Write("data.txt", data);
    for (const char* flag : {"", "--lzma"}) {
        std::vector<std::string> arguments{"pack"};
        if (*flag != 0)
            arguments.push_back(flag);
        arguments.push_back(in);
        arguments.push_back(dir / "data.pak");
        Result packed = RunTool(dir, arguments);
        ASSERT_EQ(packed.mExit, 0) << packed.mErr;
        std::string container = ReadFileBytes(dir / "data.pak");
        EXPECT_LT(container.size(), data.size() / 4) << flag;
        // Byte 15 is zero for --lzma and nonzero for the default method. Both sides of the
        // comparison are booleans, so this one line checks both directions.
        EXPECT_EQ(container[15] == 0, *flag != 0) << "byte 15 tells the method";

        Result unpacked = RunTool(dir, {"unpack", dir / "data.pak", dir / "back.txt"});
        ASSERT_EQ(unpacked.mExit, 0) << unpacked.mErr;
        EXPECT_TRUE(ReadFileBytes(dir / "back.txt") == data) << flag;
    }
    // Plain data unpacks to itself.
    ASSERT_EQ(RunTool(dir, {"unpack", in, dir / "plain.txt"}).mExit, 0);
    EXPECT_TRUE(ReadFileBytes(dir / "plain.txt") == data);
    // The exact list also catches a temporary file left beside the outputs.
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"back.txt", "data.pak", "data.txt", "plain.txt"}));
}

TEST(VexelTool, FailedUnpackLeavesNoOutputBehind)
{
    TempDir dir;
    std::string in = dir.Write("data.txt", Compressible());
    ASSERT_EQ(RunTool(dir, {"pack", "--lzma", in, dir / "data.pak"}).mExit, 0);
    std::string container = ReadFileBytes(dir / "data.pak");
    // Half of the container keeps its head, so it is still recognised as packed and fails while
    // its data is read. Input that is not recognised would be copied as plain data and succeed, as
    // in PackAndUnpackRoundTrip.
    std::string truncated = dir.Write("cut.pak", container.substr(0, container.size() / 2));
    std::string old = dir.Write("old.txt", "previous contents");

    Result result = RunTool(dir, {"unpack", truncated, old});
    EXPECT_NE(result.mExit, 0);
    EXPECT_NE(result.mErr.find(truncated), std::string::npos) << result.mErr;
    // An output that already exists must keep its old contents, so the tool may not empty or
    // replace it before the whole input has been decoded.
    EXPECT_EQ(ReadFileBytes(old), "previous contents");

    result = RunTool(dir, {"unpack", truncated, dir / "new.txt"});
    EXPECT_NE(result.mExit, 0);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"cut.pak", "data.pak", "data.txt", "old.txt"}));

    result = RunTool(dir, {"pack", dir / "missing", dir / "x.pak"});
    EXPECT_NE(result.mExit, 0);
    EXPECT_NE(result.mErr.find(dir / "missing"), std::string::npos);
    // Here the input is good and the output's folder is missing, so the message must name the
    // output path instead.
    result = RunTool(dir, {"pack", in, (dir / "no-such-dir") + "/x.pak"});
    EXPECT_NE(result.mExit, 0);
    EXPECT_NE(result.mErr.find("no-such-dir/x.pak"), std::string::npos) << result.mErr;
    EXPECT_NE(RunTool(dir, {"unpack", in}).mExit, 0);
}

TEST(VexelTool, IniPrintsValuesAndExitsOneWhenMissing)
{
    TempDir dir;
    // The same key comes first in another section, so a lookup that ignored sections would print
    // "wrong". The file spells it "Key" with spaces around the equals sign: names match without
    // regard to case, and the value comes back trimmed.
    std::string ini = dir.Write("mcconfig.ini", "[other]\nkey=wrong\n[BossKey]\nKey = F12\n");
    Result result = RunTool(dir, {"ini", ini, "BossKey", "key"});
    EXPECT_EQ(result.mExit, 0) << result.mErr;
    EXPECT_EQ(result.mOut, "F12\n");

    result = RunTool(dir, {"ini", ini, "BossKey", "missing"});
    // Status 1 with no output means that the file was read but has no such key; a file that cannot
    // be read gives a status above 1, so a script can tell the two apart.
    EXPECT_EQ(result.mExit, 1);
    EXPECT_EQ(result.mOut, "");

    result = RunTool(dir, {"ini", dir / "none.ini", "a", "b"});
    EXPECT_GT(result.mExit, 1);
    EXPECT_NE(result.mErr.find(dir / "none.ini"), std::string::npos);
}

// Data that starts with the container's signature is still packed, so it comes back as it was.
TEST(VexelTool, PackRoundTripsDataThatLooksPacked)
{
    TempDir dir;
    ASSERT_EQ(RunTool(dir, {"pack", dir.Write("data.txt", Compressible()), dir / "once.pak"}).mExit, 0);
    std::string looksPacked = ReadFileBytes(dir / "once.pak") + "and more";
    std::string in = dir.Write("looks.bin", looksPacked);
    for (const char* flag : {"--lzma", "--deflate"}) {
        std::vector<std::string> arguments{"pack", in, dir / "twice.pak"};
        // "--deflate" just labels the default method in messages; no such argument is passed. The
        // flag goes in at index 1, giving pack, --lzma, input, output.
        if (std::string(flag) == "--lzma")
            arguments.insert(arguments.begin() + 1, flag);
        ASSERT_EQ(RunTool(dir, arguments).mExit, 0) << flag;
        // Equal bytes would mean that pack had copied the input through, and the unpack below
        // would then take off one layer too many.
        EXPECT_NE(ReadFileBytes(dir / "twice.pak"), looksPacked) << flag;
        Result back = RunTool(dir, {"unpack", dir / "twice.pak", dir / "back.bin"});
        ASSERT_EQ(back.mExit, 0) << back.mErr;
        EXPECT_TRUE(ReadFileBytes(dir / "back.bin") == looksPacked) << flag;
    }
}

// A stored size that disagrees with the data fails and writes nothing.
TEST(VexelTool, UnpackRefusesAStatedSizeThatDisagreesWithTheData)
{
    TempDir dir;
    std::string data = Compressible();
    ASSERT_EQ(RunTool(dir, {"pack", dir.Write("data.txt", data), dir / "good.pak"}).mExit, 0);
    std::string good = ReadFileBytes(dir / "good.pak");
    // Returns the good container with the size in bytes 16 to 19 replaced, lowest byte first. The
    // true 172630 is 0x2A256; one more, 0x2A257, is written as 57 A2 02 00.
    auto withSize = [&good](std::uint32_t size) {
        std::string changed = good;
        for (int i = 0; i < 4; i++)
            changed[std::size_t(16 + i)] = char((size >> (8 * i)) & 0xFF);
        return changed;
    };
    // One byte too many, one too few, and zero, which must count as a stated size and not as a
    // missing one.
    const std::uint32_t sizes[] = {std::uint32_t(data.size() + 1), std::uint32_t(data.size() - 1), 0};
    for (std::uint32_t size : sizes) {
        std::string in = dir.Write("bad.pak", withSize(size));
        Result result = RunTool(dir, {"unpack", in, dir / "out.txt"});
        EXPECT_NE(result.mExit, 0) << size;
        EXPECT_NE(result.mErr.find(in), std::string::npos) << result.mErr;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.txt")) << size;
    }
}

TEST(VexelTool, IniRefusesWhatIsNotARegularFile)
{
    TempDir dir;
    std::string fifo = dir / "pipe.ini";
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here: a
    // tool that opened it like a plain file would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Result result = RunTool(dir, {"ini", fifo, "a", "b"});
    EXPECT_GT(result.mExit, 1);
    EXPECT_NE(result.mErr.find(fifo + ": not a regular file"), std::string::npos) << result.mErr;
}

TEST(VexelTool, ArchiveItemsOutsideTheLimitsAreRefused)
{
    TempDir dir;
    // 4294967360 is 2 to the 32nd plus 64: cut to 32 bits it would become 64 and pass, so the
    // range must be checked on the full value. 65537 is one past the limit, and -1 would turn into
    // a huge count if read as unsigned.
    for (const char* items : {"-1", "0", "65537", "4294967360", "many"}) {
        Result result = RunTool(dir, {"archive", "create", dir / "a.pak", "--items", items});
        EXPECT_NE(result.mExit, 0) << items;
        EXPECT_NE(result.mErr.find("--items takes a number from 1 to 65536"), std::string::npos) << result.mErr;
        EXPECT_FALSE(std::filesystem::exists(dir / "a.pak")) << items;
    }
    EXPECT_EQ(RunTool(dir, {"archive", "create", dir / "a.pak", "--items", "65536"}).mExit, 0);
}

// A manifest stores its version as a whole number: anything else is refused, not stored as 1 or 0.
TEST(VexelTool, PackageBuildTakesOnlyAWholeNumberVersion)
{
    TempDir dir;
    dir.Write("in/a.txt", "a");
    // A leading v is allowed but needs digits after it. 2147483647 is the largest signed 32-bit
    // number and the next one is refused, so no accepted version wraps to a negative.
    const struct {
        const char* mVersion;
        int mExit;
    } cases[] = {{"3", 0}, {"v12", 0}, {"2147483647", 0}, {"1.0.0", 1}, {"banana", 1}, {"v", 1}, {"2147483648", 1}, {"-1", 1}};
    for (const auto& test : cases) {
        Result result = RunTool(dir, {"package", "build", dir / "in", dir / "p.bin", dir / "m.txt", "--version", test.mVersion});
        EXPECT_EQ(result.mExit, test.mExit) << test.mVersion << ": " << result.mErr;
        if (test.mExit != 0) {
            EXPECT_NE(result.mErr.find("whole number"), std::string::npos) << result.mErr;
        }
    }
    // The loop ends on a refused version, so a known good one is built again. The v is dropped on
    // the way: v12 is shown as 12.
    Result shown = RunTool(dir, {"package", "build", dir / "in", dir / "p.bin", dir / "m.txt", "--version", "v12"});
    ASSERT_EQ(shown.mExit, 0);
    EXPECT_NE(RunTool(dir, {"manifest", "show", dir / "m.txt"}).mOut.find("version\t12\n"), std::string::npos);
}

// publish writes the program and its digest file as a site serves them: the digest is exactly
// the 32 digits the launcher compares with its own.
TEST(VexelTool, PublishWritesTheProgramAndItsBareDigest)
{
    TempDir dir;
    std::string program = dir.Write("Game_launcher", "#!/bin/sh\necho a launcher\n");
    // Neither site nor site/mc exists yet, so publish has to create both levels.
    Result result = RunTool(dir, {"publish", program, dir / "site/mc"});
    ASSERT_EQ(result.mExit, 0) << result.mErr;
    EXPECT_EQ(ReadFileBytes(dir / "site/mc/Game_launcher"), ReadFileBytes(program));
    EXPECT_EQ(ReadFileBytes(dir / "site/mc/Game_launcher.md5"), RunTool(dir, {"digest", "--bare", program}).mOut);
    EXPECT_EQ(ReadFileBytes(dir / "site/mc/Game_launcher.md5").size(), 32u);
    EXPECT_EQ(::access((dir / "site/mc/Game_launcher").c_str(), X_OK), 0);

    // The target folder is the one that already holds the program, so the copy would land on its
    // own source. It must be refused before anything is written, or the contents checked next
    // would be lost.
    EXPECT_EQ(RunTool(dir, {"publish", program, dir.Path().string()}).mExit, 1) << "onto itself";
    EXPECT_EQ(ReadFileBytes(program), "#!/bin/sh\necho a launcher\n");
    Result missing = RunTool(dir, {"publish", dir / "nothing", dir / "out"});
    EXPECT_EQ(missing.mExit, 1);
    EXPECT_NE(missing.mErr.find("nothing"), std::string::npos) << missing.mErr;
}

// A new folder from init is one the launcher's strict check accepts, in either language and
// taken from a built launcher; a folder with work in it is never written into.
TEST(VexelTool, InitMakesAFolderTheCheckAccepts)
{
    TempDir dir;
    std::string launcher = (std::filesystem::path(ToolPath()).parent_path() / "vexel-launcher").string();
    // The first two cases differ by the language option; the third takes its script from the
    // launcher itself and expects the same label as --lang zh.
    const struct {
        const char* mName;
        std::string mFolder;
        std::vector<std::string> mOptions;
        const char* mLabel;  // in launcher.lua
    } cases[] = {
        {"english", dir / "en", {}, "\"Refresh\""},
        {"chinese", dir / "zh", {"--lang", "zh"}, "\"\xE5\x88\xB7\xE6\x96\xB0\""},
        {"from the launcher", dir / "from", {"--from", launcher}, "\"\xE5\x88\xB7\xE6\x96\xB0\""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.mName);
        std::vector<std::string> arguments{"init", test.mFolder};
        arguments.insert(arguments.end(), test.mOptions.begin(), test.mOptions.end());
        Result made = RunTool(dir, arguments);
        ASSERT_EQ(made.mExit, 0) << made.mErr;
        const std::string& folder = test.mFolder;
        EXPECT_NE(ReadFileBytes(folder + "/launcher.lua").find(test.mLabel), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(folder + "/bg.png"));
        EXPECT_FALSE(std::filesystem::exists(folder + "/IDR_LOADING")) << "the launcher keeps its own";
        // The error output goes to a file beside the folder and not into it, so that the strict
        // check sees just what init wrote.
        std::string command = "'" + launcher + "' --check '" + folder + "' --strict >/dev/null 2>'" + folder + ".err'";
        EXPECT_EQ(std::system(command.c_str()), 0) << ReadFileBytes(folder + ".err");
    }
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"en", "en.err", "from", "from.err", "zh", "zh.err"}))
        << "no half-made folder is left";

    dir.Write("work/launcher.lua", "-- an operator's script");
    Result refused = RunTool(dir, {"init", dir / "work"});
    EXPECT_EQ(refused.mExit, 1);
    EXPECT_NE(refused.mErr.find("exists and is not empty"), std::string::npos) << refused.mErr;
    EXPECT_EQ(ReadFileBytes(dir / "work/launcher.lua"), "-- an operator's script");
    // A branded launcher's folder fuses again: its trust settings and version stay with the options.
    std::string branded = dir / "Branded";
    // Uses the folder made by the english case, so this part depends on the loop above having
    // succeeded.
    ASSERT_EQ(RunTool(dir, {"fuse", launcher, dir / "en", branded, "--version", "2.0.0", "--support-contact", "help@example.com"})
                  .mExit,
              0);
    ASSERT_EQ(RunTool(dir, {"init", "--from", branded, dir / "again"}).mExit, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "again/trust.cfg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "again/version"));
    Result fusedAgain = RunTool(dir, {"fuse", launcher, dir / "again", dir / "Branded2"});
    EXPECT_EQ(fusedAgain.mExit, 0) << fusedAgain.mErr;

    // /bin/true is a real program without launcher resources, so the refusal concerns what the
    // file carries and not whether it can be read.
    Result notLauncher = RunTool(dir, {"init", "--from", "/bin/true", dir / "nothing"});
    EXPECT_EQ(notLauncher.mExit, 1);
    EXPECT_NE(notLauncher.mErr.find("/bin/true: carries no resources"), std::string::npos) << notLauncher.mErr;
    EXPECT_FALSE(std::filesystem::exists(dir / "nothing"));
}
