// vexel fetch: a manifest's resources from a local or served package into a hash archive or a
// directory; resuming, groups, and sources that fail.
#include "common/digest.h"
#include "support/http_test_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

using namespace Vexel;
using VexelTest::HttpReply;
using VexelTest::HttpTestServer;
using VexelTest::ReadFileBytes;
using VexelTest::TempDir;

namespace {

std::string Tool()
{
    if (const char* path = std::getenv("VEXEL_TOOL"))
        return path;
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "vexel").string();
}

int RunTool(const std::string& arguments, std::string* out = nullptr)
{
    std::string captured;
    FILE* pipe = ::popen(("'" + Tool() + "' " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof(block), pipe)) > 0;)
        captured.append(block, n);
    int status = ::pclose(pipe);
    if (out != nullptr)
        *out = captured;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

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
    std::vector<Resource> mResources{{"alpha.bin", 0, 70000, "base"},
                                     {"beta.bin", 70000, 100, "extra"},
                                     {"gamma.bin", 70100, 65536, "base:extra"}};

    void SetUp() override
    {
        mPackage.resize(135636);
        for (std::size_t i = 0; i < mPackage.size(); i++)
            mPackage[i] = char((i * 7 + i / 300) & 0xFF);
        std::string manifest = "test|$\r\n";
        for (const Resource& resource : mResources)
            manifest += resource.mName + "|"
                + VexelTest::Narrow(DigestText(ResourceDigest(mPackage.data() + resource.mOffset,
                                                              _dword(resource.mLength)))
                                        .View())
                + "|#" + std::to_string(resource.mOffset) + "|" + std::to_string(resource.mLength) + "|"
                + resource.mGroup + "\r\n";
        mDir.Write("manifest.txt", manifest);
        mDir.Write("package.bin", mPackage);
        std::filesystem::create_directories(mDir.Path() / "out");
    }
    std::string Part(const Resource& resource) const
    {
        return mPackage.substr(std::size_t(resource.mOffset), std::size_t(resource.mLength));
    }
};

} // namespace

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
    mDir.Write("package.bin", std::string(mPackage.size(), 'z'));
    EXPECT_EQ(RunTool("fetch " + Quoted(mDir / "manifest.txt") + " " + Quoted(mDir / "package.bin") + " "
                      + Quoted(archive),
                  &out),
              0)
        << out;
}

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

    // A server whose bytes are wrong from gamma.bin on: that resource never verifies.
    HttpReply wrong;
    wrong.mBody = mPackage.substr(0, 70100) + std::string(mPackage.size() - 70100, 'w');
    server.Serve("/package.bin", wrong);
    EXPECT_EQ(RunTool("fetch " + Quoted(mDir / "manifest.txt") + " " + server.Url("/package.bin") + " "
                      + Quoted(mDir / "out") + " --timeout 1",
                  &out),
              1);
    EXPECT_EQ(out.find("alpha.bin"), std::string::npos) << out;
    EXPECT_NE(out.find("gamma.bin: not fetched or not verified"), std::string::npos) << out;
    EXPECT_NE(out.find("gave up after 1 seconds without progress"), std::string::npos) << out;
    EXPECT_TRUE(ReadFileBytes(mDir / "out/beta.bin") == Part(mResources[1]));
    EXPECT_TRUE(ReadFileBytes(mDir / "out/alpha.bin") == Part(mResources[0]));
    EXPECT_FALSE(std::filesystem::exists(mDir / "out/gamma.bin"));
}
