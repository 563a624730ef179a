// The vexel tool's storage commands, run as a program on files in a temporary directory.
#include "common/digest.h"
#include "storage/archive_hash.h"
#include "storage/scramble.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using VexelTest::TempDir;
using namespace Vexel;

namespace {

// VEXEL_TOOL names the program; otherwise it sits at tools/vexel in this test's build directory.
std::string ToolPath()
{
    if (const char* path = std::getenv("VEXEL_TOOL"))
        return path;
    // The link /proc/self/exe leads to the running test program. The first parent_path gives its
    // directory, the second the build directory above it.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "vexel").string();
}

struct Result {
    // Stays -1 when the program could not be started or did not exit normally, so it never passes
    // for success.
    int mStatus = -1;
    std::string mOutput;  // standard output and standard error together
};

// Runs the tool through the shell and waits for it to end. The arguments go into the command line
// as they are, so a caller has to quote values with spaces itself.
Result RunTool(const TempDir& dir, const std::string& arguments)
{
    Result result;
    // The shell enters the temporary directory first, so commands can use short relative names. A
    // path given in VEXEL_TOOL therefore has to be absolute. With && the tool does not run in a
    // wrong directory if cd fails.
    std::string command = "cd '" + dir.Path().string() + "' && '" + ToolPath() + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    // Reads until the output ends before pclose waits, so a tool with much to say is not held up
    // by a full pipe.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        result.mOutput.append(buffer, n);
    int status = pclose(pipe);
    result.mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct StorageToolTest : ::testing::Test {
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing program gives
        // one clear message instead of a row of failed commands.
        if (!std::filesystem::exists(ToolPath()))
            GTEST_FAIL() << "cannot find " << ToolPath() << " (build the vexel target, or set VEXEL_TOOL)";
    }
    TempDir mDir;
};

TEST_F(StorageToolTest, ArchiveRoundTripAndVerifyNamesDamagedItems)
{
    mDir.Write("assets/ui/Button.png", "button-bytes");
    mDir.Write("assets/readme.txt", "readme");
    ASSERT_EQ(RunTool(mDir, "archive create a.pak --items 10").mStatus, 0);
    EXPECT_NE(RunTool(mDir, "archive create a.pak").mStatus, 0);  // never overwritten
    ASSERT_EQ(RunTool(mDir, "archive add a.pak assets").mStatus, 0);
    Result list = RunTool(mDir, "archive list a.pak");
    ASSERT_EQ(list.mStatus, 0);
    // Items are listed as name, size and more, divided by tabs. The name is stored in lower case
    // with backslashes and starts with the added directory; button-bytes is 12 bytes long.
    EXPECT_NE(list.mOutput.find("assets\\ui\\button.png\t12\t"), std::string::npos) << list.mOutput;
    EXPECT_EQ(RunTool(mDir, "archive verify a.pak").mStatus, 0);

    ASSERT_EQ(RunTool(mDir, "archive extract a.pak out").mStatus, 0);
    // Extraction uses the stored name, so Button.png comes back as button.png.
    EXPECT_EQ(VexelTest::ReadFileBytes(mDir / "out/assets/ui/button.png"), "button-bytes");

    // Flip a data byte in the file: verify names the item and fails.
    std::string bytes = VexelTest::ReadFileBytes(mDir / "a.pak");
    // Without a key the contents are stored as they are, so the text can be found in the raw file.
    std::size_t at = bytes.find("readme");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'R';
    mDir.Write("a.pak", bytes);
    Result verify = RunTool(mDir, "archive verify a.pak");
    EXPECT_NE(verify.mStatus, 0);
    EXPECT_NE(verify.mOutput.find("assets\\readme.txt: digest mismatch"), std::string::npos) << verify.mOutput;

    ASSERT_EQ(RunTool(mDir, "archive rm a.pak assets/readme.txt").mStatus, 0);
    // The item is already gone, and removing a name that is not there is an error.
    EXPECT_NE(RunTool(mDir, "archive rm a.pak assets/readme.txt").mStatus, 0);
    EXPECT_NE(RunTool(mDir, "archive add a.pak /etc/hostname").mStatus, 0);
    Result missing = RunTool(mDir, "archive list nothing.pak");
    EXPECT_NE(missing.mStatus, 0);
    EXPECT_NE(missing.mOutput.find("nothing.pak"), std::string::npos);
}

TEST_F(StorageToolTest, PackageBuildWritesChunkFileAndManifest)
{
    mDir.Write("game/a.txt", "aaaa");
    mDir.Write("game/sub/b.bin", "bb");
    Result build = RunTool(mDir, "package build game pkg.dat pkg.txt --name Demo --version 3 --group core");
    ASSERT_EQ(build.mStatus, 0) << build.mOutput;
    // The files lie end to end with nothing between them: a.txt fills bytes 0 to 3 and sub/b.bin
    // starts at 4, which is the #4 with size 2 expected in the manifest below.
    EXPECT_EQ(VexelTest::ReadFileBytes(mDir / "pkg.dat"), "aaaabb");
    std::string manifest = VexelTest::ReadFileBytes(mDir / "pkg.txt");
    EXPECT_NE(manifest.find("a.txt|"), std::string::npos);
    EXPECT_NE(manifest.find("|#4|2|core\r\n"), std::string::npos) << manifest;
    Result show = RunTool(mDir, "manifest show pkg.txt");
    ASSERT_EQ(show.mStatus, 0);
    EXPECT_NE(show.mOutput.find("sub\\b.bin\t2\t4\t"), std::string::npos) << show.mOutput;
    EXPECT_NE(RunTool(mDir, "package build missing pkg2.dat pkg2.txt").mStatus, 0);
    // The missing source directory is noticed before an output file is created.
    EXPECT_FALSE(std::filesystem::exists(mDir / "pkg2.dat"));
}

// The archive key scrambles what add and package build store; extract and verify need it back.
TEST_F(StorageToolTest, ArchiveKeyScramblesStoredDataAndIsNeededToReadItBack)
{
    const std::string plain = "a plain text payload that must not be stored as it is";
    mDir.Write("assets/secret.txt", plain);
    ASSERT_EQ(RunTool(mDir, "archive create k.pak").mStatus, 0);
    ASSERT_EQ(RunTool(mDir, "archive add k.pak assets --key 's3cret key'").mStatus, 0);
    EXPECT_EQ(VexelTest::ReadFileBytes(mDir / "k.pak").find("plain text"), std::string::npos);

    EXPECT_EQ(RunTool(mDir, "archive verify k.pak --key 's3cret key'").mStatus, 0);
    // No key and a wrong key look alike: the archive opens, the bytes come out wrong, and only the
    // digest shows it. The digest in an archive therefore belongs to the plain bytes.
    for (const char* wrong : {"", "--key other"}) {
        Result verify = RunTool(mDir, std::string("archive verify k.pak ") + wrong);
        EXPECT_NE(verify.mStatus, 0) << wrong;
        EXPECT_NE(verify.mOutput.find("assets\\secret.txt: digest mismatch"), std::string::npos) << verify.mOutput;
    }
    // The key option is also accepted before the subcommand.
    ASSERT_EQ(RunTool(mDir, "archive --key 's3cret key' extract k.pak out").mStatus, 0);
    EXPECT_EQ(VexelTest::ReadFileBytes(mDir / "out/assets/secret.txt"), plain);

    // Here --key is the last word and has no value, which must be reported as such. An empty
    // value, as in the package build below, is refused too.
    Result noKey = RunTool(mDir, "archive list k.pak --key");
    EXPECT_NE(noKey.mStatus, 0);
    EXPECT_NE(noKey.mOutput.find("--key needs"), std::string::npos) << noKey.mOutput;
    EXPECT_NE(RunTool(mDir, "package build assets p.dat p.txt --key ''").mStatus, 0);

    // A package stores the scrambled bytes, and its manifest the digest of what it stores.
    ASSERT_EQ(RunTool(mDir, "package build assets p.dat p.txt --key 's3cret key'").mStatus, 0);
    std::string stored = VexelTest::ReadFileBytes(mDir / "p.dat");
    // Scrambling does not change the length, so sizes and offsets are the same with and without a
    // key.
    ASSERT_EQ(stored.size(), plain.size());
    EXPECT_NE(stored, plain);
    std::string manifest = VexelTest::ReadFileBytes(mDir / "p.txt");
    // Taken over the scrambled bytes as they lie in the package, unlike the digest in an archive,
    // which matches only after the key has been applied.
    std::string digest = VexelTest::Narrow(DigestText(ResourceDigest(stored.data(), _dword(stored.size()))).View());
    EXPECT_NE(manifest.find("secret.txt|" + digest + "|#0|"), std::string::npos) << manifest;
    // Scrambling a second time with the same key restores the plain bytes. The position is 0
    // because the only file starts at the beginning of the package.
    ScrambleBytes(stored.data(), _dword(stored.size()), 0, MakeScrambleKey(u"s3cret key"));
    EXPECT_EQ(stored, plain);
}

} // namespace

// extract checks every item against its digest: a wrong key or a damaged byte is named, exits
// non-zero and writes nothing for that item.
TEST_F(StorageToolTest, ExtractRefusesItemsWhoseBytesDoNotMatchTheirDigest)
{
    mDir.Write("assets/one.txt", "the first payload");
    mDir.Write("assets/two.txt", "the second payload");
    ASSERT_EQ(RunTool(mDir, "archive create k.pak").mStatus, 0);
    ASSERT_EQ(RunTool(mDir, "archive add k.pak assets --key right").mStatus, 0);
    std::string damaged = VexelTest::ReadFileBytes(mDir / "k.pak");
    // Flipping a bit with XOR is sure to change the byte, whatever value the scrambling left
    // there.
    damaged[damaged.size() - 3] ^= 0x10;  // inside the item added last
    mDir.Write("d.pak", damaged);
    const struct {
        const char* mArguments;
        // How many of the two items must be refused; the others must be written.
        int mBad;
    } cases[] = {{"archive extract k.pak out --key wrong", 2}, {"archive extract k.pak out", 2},
                 {"archive extract d.pak out --key right", 1}};
    for (const auto& entry : cases) {
        // Removes what the case before wrote, so the files counted below come from this run.
        std::filesystem::remove_all(mDir.Path() / "out");
        Result result = RunTool(mDir, entry.mArguments);
        EXPECT_NE(result.mStatus, 0) << entry.mArguments;
        std::size_t named = 0;
        // Counts the messages: at moves one past the start of each match, or find would return the
        // same one forever.
        for (std::size_t at = 0; (at = result.mOutput.find(": digest mismatch", at)) != std::string::npos; at++)
            named++;
        EXPECT_EQ(named, std::size_t(entry.mBad)) << entry.mArguments << "\n" << result.mOutput;
        int written = 0;
        for (const char* name : {"out/assets/one.txt", "out/assets/two.txt"})
            written += std::filesystem::exists(mDir / name) ? 1 : 0;
        // For the damaged archive this is 2 - 1 = 1: one bad item does not stop the sound one from
        // being written.
        EXPECT_EQ(written, 2 - entry.mBad) << entry.mArguments;
    }
    // The directory out still holds the file from the last case, so this run also has to replace
    // an existing file.
    EXPECT_EQ(RunTool(mDir, "archive extract k.pak out --key right").mStatus, 0);
}

// A cut-off archive does not verify as sound: its records point outside the file.
TEST_F(StorageToolTest, VerifyReportsRecordsThatPointOutsideTheFile)
{
    mDir.Write("assets/big.bin", std::string(5000, 'b'));
    ASSERT_EQ(RunTool(mDir, "archive create t.pak").mStatus, 0);
    ASSERT_EQ(RunTool(mDir, "archive add t.pak assets").mStatus, 0);
    std::string bytes = VexelTest::ReadFileBytes(mDir / "t.pak");
    // The archive holds a single item of 5000 bytes, and the cut takes the last 1000 bytes of the
    // file, so the record describes more data than is left.
    mDir.Write("t.pak", bytes.substr(0, bytes.size() - 1000));
    Result verify = RunTool(mDir, "archive verify t.pak");
    EXPECT_NE(verify.mStatus, 0);
    EXPECT_NE(verify.mOutput.find("t.pak: record "), std::string::npos) << verify.mOutput;
    EXPECT_NE(verify.mOutput.find(" points outside the file"), std::string::npos) << verify.mOutput;
    // The record counts as bad without being counted as checked, since its bytes cannot be read in
    // full.
    EXPECT_NE(verify.mOutput.find("0 items checked, 1 bad"), std::string::npos) << verify.mOutput;
}

// While an archive is open for writing (here by this test, as a launcher would hold it), the
// tool's writers fail at once and name the archive and the holder; readers still work.
TEST_F(StorageToolTest, ASecondWriterIsRefusedAtOnce)
{
    mDir.Write("assets/a.txt", "aaa");
    ASSERT_EQ(RunTool(mDir, "archive create w.pak").mStatus, 0);
    // Declared before the archive that keeps using it, so it is destroyed after it.
    StorageContext context;
    HashArchive holder(&context, u"");
    // Opened for writing inside the test process, which is why the message below must carry this
    // process's own number. The archive stays open until the end of the test.
    ASSERT_TRUE(holder.Open(VexelTest::Wide(mDir / "w.pak").c_str(), true, 0));
    // There is no item x, but rm must report the other writer, so the check for one comes before
    // the search for the name.
    for (const char* command : {"archive add w.pak assets", "archive rm w.pak x"}) {
        Result result = RunTool(mDir, command);
        EXPECT_NE(result.mStatus, 0) << command;
        EXPECT_NE(result.mOutput.find("w.pak: in use by another writer (process " + std::to_string(::getpid())),
                  std::string::npos)
            << result.mOutput;
    }
    // Listing only reads and is not shut out by the open writer.
    EXPECT_EQ(RunTool(mDir, "archive list w.pak").mStatus, 0);
}

// Symbolic links: extract never writes through one below DIR, and the commands that read a tree
// skip links that lead outside it (with a warning) but take those inside.
TEST_F(StorageToolTest, SymbolicLinksNeitherCarryWritesOutNorBringFilesIn)
{
    mDir.Write("outside/secret.txt", "not for the archive");
    mDir.Write("tree/a.txt", "aaa");
    // The first argument is what the link points to, the second the link itself. This one leaves
    // tree, while inside.txt below points to a file within it.
    std::filesystem::create_symlink(mDir.Path() / "outside/secret.txt", mDir.Path() / "tree/leak.txt");
    std::filesystem::create_symlink(mDir.Path() / "tree/a.txt", mDir.Path() / "tree/inside.txt");
    ASSERT_EQ(RunTool(mDir, "archive create a.pak").mStatus, 0);
    Result add = RunTool(mDir, "archive add a.pak tree");
    // A skipped link gives a warning only; the command still succeeds.
    EXPECT_EQ(add.mStatus, 0) << add.mOutput;
    EXPECT_NE(add.mOutput.find("tree/leak.txt: a link that leads outside tree, skipped"), std::string::npos)
        << add.mOutput;
    Result list = RunTool(mDir, "archive list a.pak");
    EXPECT_EQ(list.mOutput.find("leak"), std::string::npos) << list.mOutput;
    // A link that stays inside is stored as an item of its own under the link's name.
    EXPECT_NE(list.mOutput.find("tree\\inside.txt"), std::string::npos) << list.mOutput;
    Result build = RunTool(mDir, "package build tree p.dat p.txt");
    EXPECT_EQ(build.mStatus, 0) << build.mOutput;
    EXPECT_NE(build.mOutput.find("a link that leads outside tree, skipped"), std::string::npos) << build.mOutput;
    // Three bytes from a.txt and three more through inside.txt; the skipped link adds nothing.
    EXPECT_EQ(VexelTest::ReadFileBytes(mDir / "p.dat"), "aaaaaa");

    // out/tree is a link to a directory elsewhere, and out2/tree/a.txt a link to a file: neither
    // is written through.
    std::filesystem::create_directories(mDir.Path() / "elsewhere");
    std::filesystem::create_directories(mDir.Path() / "out2/tree");
    std::filesystem::create_directories(mDir.Path() / "out");
    std::filesystem::create_directory_symlink(mDir.Path() / "elsewhere", mDir.Path() / "out/tree");
    std::filesystem::create_symlink(mDir.Path() / "outside/secret.txt", mDir.Path() / "out2/tree/a.txt");
    for (const char* target : {"out", "out2"}) {
        Result extract = RunTool(mDir, std::string("archive extract a.pak ") + target);
        // An item that is not written makes the whole command fail, even if others could be
        // extracted.
        EXPECT_NE(extract.mStatus, 0) << target;
        EXPECT_NE(extract.mOutput.find("symbolic link, not written"), std::string::npos) << extract.mOutput;
    }
    // Checks the places the links point to, since a message alone would not prove that nothing was
    // written there.
    EXPECT_TRUE(std::filesystem::is_empty(mDir.Path() / "elsewhere"));
    EXPECT_EQ(VexelTest::ReadFileBytes(mDir / "outside/secret.txt"), "not for the archive");
}

// One file may not be both outputs, and two sources of one stored name are an error naming both.
TEST_F(StorageToolTest, PackageBuildRefusesSharedOutputsAndCollidingNames)
{
    mDir.Write("game/a.txt", "a");
    // Both words mean the same file in different spellings, so comparing the text of the arguments
    // would not be enough.
    Result same = RunTool(mDir, "package build game p.dat ./p.dat");
    EXPECT_NE(same.mStatus, 0);
    EXPECT_NE(same.mOutput.find("must be two files"), std::string::npos) << same.mOutput;
    // The refusal comes before either output is created.
    EXPECT_FALSE(std::filesystem::exists(mDir / "p.dat"));

    mDir.Write("game/Sub/Name.TXT", "first");
    // Two separate files on a case-sensitive file system, but both names become sub\name.txt once
    // stored.
    mDir.Write("game/sub/name.txt", "second");
    Result collide = RunTool(mDir, "package build game p.dat p.txt");
    EXPECT_NE(collide.mStatus, 0);
    // The message gives both sources in their original spelling, so the user can tell which files
    // to rename.
    EXPECT_NE(collide.mOutput.find("game/Sub/Name.TXT and game/sub/name.txt: both would be stored as sub\\name.txt"),
              std::string::npos)
        << collide.mOutput;
    EXPECT_FALSE(std::filesystem::exists(mDir / "p.dat"));
    ASSERT_EQ(RunTool(mDir, "archive create a.pak").mStatus, 0);
    Result add = RunTool(mDir, "archive add a.pak game");
    EXPECT_NE(add.mStatus, 0);
    // With archive add the directory name game is part of the stored name, unlike in a package,
    // where names start below the source directory.
    EXPECT_NE(add.mOutput.find("both would be stored as game\\sub\\name.txt"), std::string::npos) << add.mOutput;
}

// The key can stay out of the process list: a file's first line, or the environment.
TEST_F(StorageToolTest, TheArchiveKeyComesFromAFileOrTheEnvironment)
{
    mDir.Write("assets/secret.txt", "payload");
    // Only the text before the first line break is the key. The verify with --key below proves it,
    // as a key that took in the second line would not match.
    mDir.Write("key.txt", "s3cret key\nignored second line\n");
    ASSERT_EQ(RunTool(mDir, "archive create k.pak").mStatus, 0);
    ASSERT_EQ(RunTool(mDir, "archive add k.pak assets --key-file key.txt").mStatus, 0);
    EXPECT_EQ(RunTool(mDir, "archive verify k.pak --key 's3cret key'").mStatus, 0);
    EXPECT_EQ(RunTool(mDir, "archive verify k.pak --key-file key.txt").mStatus, 0);
    ::setenv("VEXEL_ARCHIVE_KEY", "s3cret key", 1);
    // The tool inherits the variable from this process. It is removed again before the result is
    // checked, so it cannot act as a key for later commands.
    Result fromEnvironment = RunTool(mDir, "archive verify k.pak");
    ::unsetenv("VEXEL_ARCHIVE_KEY");
    EXPECT_EQ(fromEnvironment.mStatus, 0) << fromEnvironment.mOutput;
    // The same command without the variable fails, which shows that the key really came from the
    // environment.
    EXPECT_NE(RunTool(mDir, "archive verify k.pak").mStatus, 0);
    // The file is not empty, but its first line is, and that is refused rather than taken as
    // working without a key.
    mDir.Write("empty.txt", "\n");
    Result empty = RunTool(mDir, "archive verify k.pak --key-file empty.txt");
    EXPECT_NE(empty.mStatus, 0);
    EXPECT_NE(empty.mOutput.find("empty.txt: the first line holds no key"), std::string::npos) << empty.mOutput;
    Result help = RunTool(mDir, "archive --help");
    EXPECT_NE(help.mOutput.find("visible to every user in the process list"), std::string::npos) << help.mOutput;
}
