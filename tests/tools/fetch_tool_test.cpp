// vexel fetch: a manifest's resources from a local or served package into a hash archive or a
// directory; resuming, groups, and sources that fail.
#include "common/digest.h"
#include "support/http_test_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Vexel;
using VexelTest::HttpReply;
using VexelTest::HttpTestServer;
using VexelTest::ReadFileBytes;
using VexelTest::TempDir;

namespace {

// These tests run the built vexel tool as a separate process and judge fetch by its exit status,
// its printed text and the files it leaves. The fixture writes a patterned package and a manifest
// whose digests are computed from that same pattern, so a resource on disk can be compared with
// its slice of the package. Each test then spoils one thing, such as the source, the target or a
// manifest line, before running the tool. Sources are either the package file itself or an HTTP
// server that lives inside the test process.
std::string Tool()
{
    if (const char* path = std::getenv("VEXEL_TOOL"))
        return path;
    // Two steps up from the test binary reach the build directory: /build/tests/some_test gives
    // /build, and so /build/tools/vexel.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "vexel").string();
}

// In directory when one is given.
int RunTool(const std::string& arguments, std::string* out = nullptr, const std::string& directory = {})
{
    std::string captured;
    // Standard error joins standard output here, so a test can search one string for both errors
    // and success messages.
    std::string command = "'" + Tool() + "' " + arguments + " 2>&1";
    if (!directory.empty())
        command = "cd '" + directory + "' && " + command;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char block[4096];
    // Reads until the tool closes its end of the pipe. Closing earlier could cut the output short,
    // or stop a tool that still has more to print.
    for (std::size_t n; (n = std::fread(block, 1, sizeof(block), pipe)) > 0;)
        captured.append(block, n);
    int status = ::pclose(pipe);
    if (out != nullptr)
        *out = captured;
    // pclose returns a wait status, not an exit code, so it has to be unpacked. A run that did not
    // exit normally gives -1, which matches neither the 0 nor the 1 that the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps spaces and shell characters in a path from being interpreted by the shell that popen
// starts. The path itself must hold no single quote.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// One manifest entry: mLength bytes of the package starting at mOffset. mGroup may join several
// groups with a colon, so "base:extra" belongs to both base and extra.
struct Resource {
    std::string mName;
    int mOffset;
    int mLength;
    std::string mGroup;
};

// A package of patterned bytes and the manifest of its resources.
struct FetchToolTest : ::testing::Test {
    TempDir mDir;
    std::string mPackage;
    // The ranges lie end to end and fill the package: 70000 + 100 = 70100, and 70100 + 65536 =
    // 135636, the size set in SetUp. Tests pick entries by index and repeat 70100 as a literal, so
    // a change of order or size has to be carried through to them.
    std::vector<Resource> mResources{{"alpha.bin", 0, 70000, "base"},
                                     {"beta.bin", 70000, 100, "extra"},
                                     {"gamma.bin", 70100, 65536, "base:extra"}};

    void SetUp() override
    {
        mPackage.resize(135636);
        // The i * 7 part alone would repeat every 256 bytes; i / 300 shifts it as the package goes
        // on, so bytes taken from a wrong offset are likely to show. Byte 300, for example, is
        // (2100 + 1) & 0xFF = 53.
        for (std::size_t i = 0; i < mPackage.size(); i++)
            mPackage[i] = char((i * 7 + i / 300) & 0xFF);
        std::string manifest = "test|$\r\n";
        // Each line holds name, digest, "#" with the offset, length and group. The second one
        // reads beta.bin|digest|#70000|100|extra. The digest covers just that resource's slice,
        // not the whole package.
        for (const Resource& resource : mResources)
            manifest += resource.mName + "|"
                + VexelTest::Narrow(DigestText(ResourceDigest(mPackage.data() + resource.mOffset,
                                                              _dword(resource.mLength)))
                                        .View())
                + "|#" + std::to_string(resource.mOffset) + "|" + std::to_string(resource.mLength) + "|"
                + resource.mGroup + "\r\n";
        mDir.Write("manifest.txt", manifest);
        mDir.Write("package.bin", mPackage);
        // Made in advance because tests name this target without a trailing slash, and one of them
        // lists it even though nothing was to be written there.
        std::filesystem::create_directories(mDir.Path() / "out");
    }
    std::string Part(const Resource& resource) const
    {
        return mPackage.substr(std::size_t(resource.mOffset), std::size_t(resource.mLength));
    }
};

} // namespace

// The archive is checked in two ways after the fetch: the tool's own verify must pass, and the
// listing must name each resource of the manifest.
TEST_F(FetchToolTest, FetchesALocalPackageIntoAHashArchiveAndResumes)
{
    std::string archive = mDir / "target.pak";
    std::string out;
    ASSERT_EQ(RunTool("fetch " + Quoted(mDir / "manifest.txt") + " " + Quoted(mDir / "package.bin") + " "
                      + Quoted(archive) + " --connections 2",
                  &out),
              0)
        << out;
    ASSERT_EQ(RunTool("archive verify " + Quoted(archive), &out), 0) << out;
    ASSERT_EQ(RunTool("archive list " + Quoted(archive), &out), 0) << out;
    for (const Resource& resource : mResources)
        EXPECT_NE(out.find(resource.mName), std::string::npos) << out;
    // Everything is present: a second run fetches nothing and succeeds, even without the package.
    std::filesystem::remove(mDir / "package.bin");
    // The replacement has the right size but the wrong bytes. Anything taken from it would fail
    // its digest, so exit status 0 shows that the resources already in the archive were accepted.
    mDir.Write("package.bin", std::string(mPackage.size(), 'z'));
    EXPECT_EQ(RunTool("fetch " + Quoted(mDir / "manifest.txt") + " " + Quoted(mDir / "package.bin") + " "
                      + Quoted(archive),
                  &out),
              0)
        << out;
}

// Group extra picks beta.bin by its only group and gamma.bin by the second of its two, while
// alpha.bin, in base alone, must not appear. A group that no entry has is an error rather than an
// empty success.
TEST_F(FetchToolTest, FetchesOneGroupOverHttpIntoADirectory)
{
    HttpTestServer server;
    HttpReply reply;
    reply.mBody = mPackage;
    server.Serve("/package.bin", reply);
    std::string out;
    ASSERT_EQ(RunTool("fetch " + Quoted(mDir / "manifest.txt") + " " + server.Url("/package.bin") + " "
                      + Quoted(mDir / "out") + " --group extra --connections 3",
                  &out),
              0)
        << out;
    EXPECT_TRUE(ReadFileBytes(mDir / "out/beta.bin") == Part(mResources[1]));
    EXPECT_TRUE(ReadFileBytes(mDir / "out/gamma.bin") == Part(mResources[2]));
    EXPECT_FALSE(std::filesystem::exists(mDir / "out/alpha.bin"));
    EXPECT_NE(RunTool("fetch " + Quoted(mDir / "manifest.txt") + " " + server.Url("/package.bin") + " "
                      + Quoted(mDir / "out") + " --group nothing",
                  &out),
              0);
    EXPECT_NE(out.find("no resources in group nothing"), std::string::npos) << out;
}

TEST_F(FetchToolTest, GivesUpOnFailingSourcesAndNamesWhatIsMissing)
{
    HttpTestServer server;
    std::string out;
    // A package the server does not have, and a local one that does not exist.
    EXPECT_EQ(RunTool("fetch " + Quoted(mDir / "manifest.txt") + " " + server.Url("/missing.bin") + " "
                      + Quoted(mDir / "out"),
                  &out),
              1);
    EXPECT_NE(out.find("/missing.bin: the package can not be fetched"), std::string::npos) << out;
    EXPECT_EQ(RunTool("fetch " + Quoted(mDir / "manifest.txt") + " " + Quoted(mDir / "none.bin") + " "
                      + Quoted(mDir / "out"),
                  &out),
              1);
    EXPECT_NE(out.find("none.bin: no such package file"), std::string::npos) << out;

    // A server whose bytes are wrong from gamma.bin on: that resource never verifies, and is
    // given up after a few checks (well before the time limit) with both digests named.
    HttpReply wrong;
    // The first 70100 bytes stay right, so alpha.bin and beta.bin still verify. The remaining
    // 135636 - 70100 = 65536 bytes, exactly gamma.bin, become filler, and the total size does not
    // change.
    wrong.mBody = mPackage.substr(0, 70100) + std::string(mPackage.size() - 70100, 'w');
    server.Serve("/package.bin", wrong);
    EXPECT_EQ(RunTool("fetch " + Quoted(mDir / "manifest.txt") + " " + server.Url("/package.bin") + " "
                      + Quoted(mDir / "out") + " --timeout 600",
                  &out),
              1);
    EXPECT_EQ(out.find("alpha.bin"), std::string::npos) << out;
    // Both digests are computed over the same range, one from the true package and one from the
    // served body. The message can then be matched word for word, including which digest is called
    // expected and which received.
    std::string expected = VexelTest::Narrow(DigestText(ResourceDigest(mPackage.data() + 70100, 65536)).View());
    std::string received = VexelTest::Narrow(DigestText(ResourceDigest(wrong.mBody.data() + 70100, 65536)).View());
    EXPECT_NE(out.find("gamma.bin: wrong bytes 3 times (expected digest " + expected + ", received " + received + ")"),
              std::string::npos)
        << out;
    // The success line must be absent although two of the three resources were written: a partial
    // fetch keeps its good files but does not report success.
    EXPECT_EQ(out.find("fetched"), std::string::npos) << out;
    EXPECT_TRUE(ReadFileBytes(mDir / "out/beta.bin") == Part(mResources[1]));
    EXPECT_TRUE(ReadFileBytes(mDir / "out/alpha.bin") == Part(mResources[0]));
    EXPECT_FALSE(std::filesystem::exists(mDir / "out/gamma.bin"));
}

// Success means TARGET holds every resource with its digest: files of the working directory with
// the resources' names (right or wrong bytes) do not count, and an item of TARGET with other
// bytes is fetched again.
TEST_F(FetchToolTest, TargetHoldsEveryResourceWhateverTheWorkingDirectoryHolds)
{
    std::filesystem::path work = mDir.Path() / "work";
    mDir.Write("work/alpha.bin", Part(mResources[0]));
    mDir.Write("work/beta.bin", "not beta");
    mDir.Write("work/gamma.bin", "an old gamma");
    std::string out;
    ASSERT_EQ(RunTool("archive create target.pak", &out, work.string()), 0) << out;
    ASSERT_EQ(RunTool("archive add target.pak gamma.bin", &out, work.string()), 0) << out;
    // The target is a relative name and the tool runs inside work, so the resource names collide
    // with the files lying there.
    ASSERT_EQ(RunTool("fetch " + Quoted(mDir / "manifest.txt") + " " + Quoted(mDir / "package.bin") + " target.pak",
                      &out, work.string()),
              0)
        << out;
    // A count of 3 is the point of the test. It would be 2 if the good alpha.bin in the working
    // directory were counted, or if the archive's old gamma.bin were accepted by name alone.
    EXPECT_NE(out.find("fetched 3 resources into target.pak"), std::string::npos) << out;
    ASSERT_EQ(RunTool("archive extract " + Quoted((work / "target.pak").string()) + " " + Quoted(mDir / "out"), &out),
              0)
        << out;
    for (const Resource& resource : mResources)
        EXPECT_TRUE(ReadFileBytes(mDir / ("out/" + resource.mName)) == Part(resource)) << resource.mName;
    // The working directory is left as it was.
    EXPECT_EQ(ReadFileBytes(mDir / "work/beta.bin"), "not beta");
    EXPECT_EQ(ReadFileBytes(mDir / "work/gamma.bin"), "an old gamma");
}

// A full archive is an error that says so, and the rest is not written anywhere else.
TEST_F(FetchToolTest, AFullTargetArchiveIsAnError)
{
    // Seventy entries of ten bytes each, with no group field; the last is r69.bin at #690. Their
    // digests are right, so the lack of room is the only reason for failure.
    std::string manifest = "many|$\r\n";
    for (int i = 0; i < 70; i++)
        manifest += "r" + std::to_string(i) + ".bin|"
                    + VexelTest::Narrow(DigestText(ResourceDigest(mPackage.data() + i * 10, 10)).View()) + "|#"
                    + std::to_string(i * 10) + "|10\r\n";
    mDir.Write("many.txt", manifest);
    std::filesystem::create_directories(mDir.Path() / "work");
    std::string out;
    // Room for 64 items is fewer than the 70 in the manifest, so the archive has to run out during
    // the fetch.
    ASSERT_EQ(RunTool("archive create " + Quoted(mDir / "small.pak") + " --items 64", &out), 0) << out;
    EXPECT_EQ(RunTool("fetch " + Quoted(mDir / "many.txt") + " " + Quoted(mDir / "package.bin") + " "
                          + Quoted(mDir / "small.pak"),
                      &out, mDir / "work"),
              1);
    EXPECT_NE(out.find("can not be written (is the target full?)"), std::string::npos) << out;
    EXPECT_EQ(out.find("fetched"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::is_empty(mDir.Path() / "work"));
}

// Entries that cannot be fetched or checked are refused up front, each named.
TEST_F(FetchToolTest, BadManifestEntriesAreErrorsNamingTheEntry)
{
    // A correct digest for the first ten bytes, reused so that each line below is refused for the
    // fault it is meant to show. Dropping its first digit leaves 31, one too few.
    std::string good = VexelTest::Narrow(DigestText(ResourceDigest(mPackage.data(), 10)).View());
    HttpTestServer server;
    HttpReply reply;
    reply.mBody = mPackage;
    server.Serve("/package.bin", reply);
    const struct {
        std::string mLine;
        std::string mMessage;
    } cases[] = {
        {"bad.bin|xyz|#0|10", "bad.bin: the digest is not 32 hexadecimal digits"},
        {"short.bin|" + good.substr(1) + "|#0|10", "short.bin: the digest is not 32 hexadecimal digits"},
        {"../up.bin|" + good + "|#0|10", "up.bin: the name is absolute or leaves the target"},
        {"/tmp/abs.bin|" + good + "|#0|10", "abs.bin: the name is absolute or leaves the target"},
        {"far.bin|" + good + "|#135630|100",
         "far.bin: offset 135630 and size 100 reach past the end of the package (135636 bytes)"},
    };
    for (const auto& entry : cases) {
        mDir.Write("bad.txt", "bad|$\r\n" + entry.mLine + "\r\n");
        // Each bad line is tried against the local file and the served copy, because the refusal
        // and its wording must be the same for both, including the package size in the range
        // error.
        for (const std::string& source : {Quoted(mDir / "package.bin"), server.Url("/package.bin")}) {
            std::string out;
            EXPECT_EQ(RunTool("fetch " + Quoted(mDir / "bad.txt") + " " + source + " " + Quoted(mDir / "out"), &out), 1)
                << entry.mLine;
            EXPECT_NE(out.find(entry.mMessage), std::string::npos) << entry.mLine << "\n" << out;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(mDir.Path() / "out"));
}

// The served bytes are right and only range support is switched off, so the failure can't be put
// down to a digest.
TEST_F(FetchToolTest, AServerThatIgnoresByteRangesIsNamedSo)
{
    HttpTestServer server;
    HttpReply whole;
    whole.mBody = mPackage;
    whole.mRanges = false;
    server.Serve("/package.bin", whole);
    std::string out;
    EXPECT_EQ(RunTool("fetch " + Quoted(mDir / "manifest.txt") + " " + server.Url("/package.bin") + " "
                          + Quoted(mDir / "out"),
                      &out),
              1);
    EXPECT_NE(out.find("/package.bin: the server ignores byte ranges"), std::string::npos) << out;
}

// A fetch into a directory never writes through a symbolic link planted there.
TEST_F(FetchToolTest, NothingIsWrittenThroughALinkInTheTargetDirectory)
{
    std::string victim = mDir.Write("victim.txt", "keep me");
    std::filesystem::create_symlink(victim, mDir.Path() / "out/beta.bin");
    std::string out;
    EXPECT_EQ(RunTool("fetch " + Quoted(mDir / "manifest.txt") + " " + Quoted(mDir / "package.bin") + " "
                          + Quoted(mDir / "out"),
                      &out),
              1);
    EXPECT_NE(out.find("beta.bin: can not be written"), std::string::npos) << out;
    EXPECT_EQ(ReadFileBytes(victim), "keep me");
    EXPECT_TRUE(ReadFileBytes(mDir / "out/alpha.bin") == Part(mResources[0]));
}

// A target named with a trailing "/" is a directory, made when missing.
TEST_F(FetchToolTest, FetchesIntoADirectoryThatDoesNotExistYet)
{
    std::string out;
    std::string target = (mDir / "new/nested") + "/";
    ASSERT_EQ(RunTool("fetch " + Quoted(mDir / "manifest.txt") + " " + Quoted(mDir / "package.bin") + " " + Quoted(target),
                      &out),
              0)
        << out;
    EXPECT_TRUE(ReadFileBytes(mDir / "new/nested/beta.bin") == Part(mResources[1]));
}

// Another writer holding the archive is named, not hidden behind "can not be opened".
TEST_F(FetchToolTest, AnArchiveHeldByAnotherWriterNamesTheHolder)
{
    std::string archive = mDir / "held.pak", out;
    ASSERT_EQ(RunTool("archive create " + Quoted(archive), &out), 0) << out;
    // A read-only descriptor is enough for an exclusive flock. O_CLOEXEC keeps the tool from
    // inheriting the descriptor, and the lock with it, when popen starts it.
    int holder = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // LOCK_NB makes the test fail at once instead of hanging if the lock can't be had. The lock
    // must last through the fetch, so the descriptor is closed only afterwards; the holder named
    // is this test process.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(RunTool("fetch " + Quoted(mDir / "manifest.txt") + " " + Quoted(mDir / "package.bin") + " " + Quoted(archive),
                      &out),
              1);
    ::close(holder);
    EXPECT_NE(out.find("held.pak: in use by another writer (process " + std::to_string(::getpid())), std::string::npos)
        << out;
}
