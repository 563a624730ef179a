// vexel fuse and vexel resources on real programs: /bin/true, and this test program itself, whose
// fused copy then reads its own resources back.
#include "platform/module_resource.h"

#include "platform/scoped_environment.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace Vexel;
using VexelTest::ReadFileBytes;
using VexelTest::TempDir;

namespace {

// The parent test sets this variable before it starts the fused copy, and FusedChild skips itself
// wherever it is unset.
const char* _CHILD = "VEXEL_FUSED_CHILD";
// The length matters: 22 + 2 + 11 + 2 = 37 bytes with both CR LF pairs, the size the listing below
// expects for Launcher.lua.
const std::string _SCRIPT = "-- the launcher script\r\nprint('hi')\r\n";

// The vexel tool beside this test's build directory (or VEXEL_TOOL).
std::string Tool()
{
    if (const char* path = std::getenv("VEXEL_TOOL"))
        return path;
    // Two parent_path calls drop the program's name and its directory, so build/tests/program
    // leads to build/tools/vexel.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "vexel").string();
}

// Runs a command line of quoted temporary paths; returns the exit status, the output in out.
int RunCommand(const std::string& command, std::string* out = nullptr)
{
    std::string captured;
    // Standard error joins standard output, so the failure tests can find the tool's messages in
    // the same string.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char block[4096];
    // Reads until the command closes its output, so that it can finish writing before pclose
    // closes this end and waits.
    for (std::size_t n; (n = std::fread(block, 1, sizeof(block), pipe)) > 0;)
        captured.append(block, n);
    int status = ::pclose(pipe);
    if (out != nullptr)
        *out = captured;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps blanks and shell characters in a path literal. The path must not contain a single quote,
// which would end the quoting.
std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

} // namespace

TEST(ResourcesTool, FuseReplacesTheImageAndKeepsTheProgramRunning)
{
    TempDir dir;
    dir.Write("res/Launcher.lua", _SCRIPT);
    dir.Write("res/skin/BG.png", std::string(3000, 'p'));
    dir.Write("other/appicon.png", "icon");
    dir.Write("other/LAUNCHER.LUA", "x");
    std::string out = dir / "branded", listing;
    ASSERT_EQ(RunCommand(Quoted(Tool()) + " fuse /bin/true " + Quoted(dir / "res") + " " + Quoted(out), &listing), 0) << listing;
    EXPECT_EQ(RunCommand(Quoted(out)), 0);  // still the program it was
    EXPECT_EQ(RunCommand(Quoted(Tool()) + " resources " + Quoted(out), &listing), 0);
    EXPECT_EQ(listing, "        37  Launcher.lua\n      3000  skin/BG.png\n");

    // Fusing the branded copy again replaces its image instead of stacking a second one.
    std::string again = dir / "again";
    ASSERT_EQ(RunCommand(Quoted(Tool()) + " fuse " + Quoted(out) + " " + Quoted(dir / "other") + " " + Quoted(again), &listing), 0);
    EXPECT_EQ(RunCommand(Quoted(Tool()) + " resources " + Quoted(again), &listing), 0);
    EXPECT_EQ(listing, "         1  LAUNCHER.LUA\n         4  appicon.png\n");
    File file;
    ZipReader zip;
    ASSERT_TRUE(OpenResourceImage(String(VexelTest::Wide(again)), file, zip));
    EXPECT_EQ(zip.ImageStart(), std::filesystem::file_size("/bin/true"));
    EXPECT_EQ(ReadFileBytes(again).substr(0, zip.ImageStart()), ReadFileBytes("/bin/true"));
    EXPECT_EQ(RunCommand(Quoted(again)), 0);
    // Offsets count from the file's start (as zip -A writes them): unzip reads it without a warning.
    EXPECT_EQ(RunCommand("unzip -tq " + Quoted(again), &listing), 0) << listing;
    EXPECT_EQ(listing.find("extra bytes"), std::string::npos) << listing;
}

// The loading animation is the launcher's own: a skin folder without one keeps the program's.
TEST(ResourcesTool, FuseKeepsTheProgramsLoadingAnimation)
{
    TempDir dir;
    dir.Write("base/launcher.lua", _SCRIPT);
    dir.Write("base/IDR_LOADING", "GIF89a the animation");
    dir.Write("skin/launcher.lua", _SCRIPT);
    dir.Write("skin/bg.png", "png");
    dir.Write("own/launcher.lua", _SCRIPT);
    dir.Write("own/idr_loading", "GIF89a the operator's");
    std::string base = dir / "base-program", listing;
    ASSERT_EQ(RunCommand(Quoted(Tool()) + " fuse /bin/true " + Quoted(dir / "base") + " " + Quoted(base), &listing), 0) << listing;
    const struct {
        const char* mFolder;
        const char* mListing;
    } cases[] = {
        {"skin", "         3  bg.png\n        37  launcher.lua\n        20  IDR_LOADING\n"},
        {"own", "        21  idr_loading\n        37  launcher.lua\n"},
    };
    for (const auto& test : cases) {
        std::string out = dir / (std::string(test.mFolder) + "-program");
        ASSERT_EQ(RunCommand(Quoted(Tool()) + " fuse " + Quoted(base) + " " + Quoted(dir / test.mFolder) + " " + Quoted(out), &listing), 0) << listing;
        EXPECT_EQ(RunCommand(Quoted(Tool()) + " resources " + Quoted(out), &listing), 0);
        EXPECT_EQ(listing, test.mListing) << test.mFolder;
    }
}

TEST(ResourcesTool, Failures)
{
    TempDir dir;
    std::string message;
    EXPECT_NE(RunCommand(Quoted(Tool()) + " resources /bin/true", &message), 0);
    EXPECT_NE(message.find("/bin/true: carries no resources"), std::string::npos) << message;
    EXPECT_NE(RunCommand(Quoted(Tool()) + " fuse /bin/true " + Quoted(dir / "missing") + " " + Quoted(dir / "out"), &message), 0);
    EXPECT_NE(message.find("missing: not a directory"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    // Without its script a branded launcher would open a blank window.
    dir.Write("noscript/bg.png", "png");
    EXPECT_EQ(RunCommand(Quoted(Tool()) + " fuse /bin/true " + Quoted(dir / "noscript") + " " + Quoted(dir / "out"), &message), 1);
    EXPECT_NE(message.find("noscript: holds no launcher.lua"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    // vexel-skin says how it is used instead of drawing into a folder named "--help".
    std::string skin = (std::filesystem::path(Tool()).parent_path().parent_path() / "tools" / "vexel-skin").string();
    EXPECT_EQ(RunCommand("cd " + Quoted(dir.Path().string()) + " && " + Quoted(skin) + " --help", &message), 0);
    EXPECT_EQ(message.rfind("usage: vexel-skin [--lang en|zh] OUT_DIR", 0), 0u) << message;
    EXPECT_FALSE(std::filesystem::exists(dir / "--help"));
}

TEST(ResourcesTool, FusedTestProgramReadsItsOwnResources)
{
    TempDir dir;
    dir.Write("res/Launcher.lua", _SCRIPT);
    dir.Write("res/skin/BG.png", "png bytes");
    std::string fused = dir / "fused_test", output;
    // The program fused here is this running test binary, so the copy contains FusedChild as well.
    ASSERT_EQ(RunCommand(Quoted(Tool()) + " fuse " + Quoted(std::filesystem::read_symlink("/proc/self/exe").string()) + " " +
                  Quoted(dir / "res") + " " + Quoted(fused), &output), 0) << output;
    VexelTest::ScopedEnvironment environment;
    // The command inherits this environment. Without the variable the child test would skip, and a
    // skipped test still exits with 0.
    environment.Set(_CHILD, "1");
    EXPECT_EQ(RunCommand(Quoted(fused) + " --gtest_filter=FusedChild.* --gtest_brief=1", &output), 0) << output;
    // A filter that matches nothing also exits with 0, so the summary has to show that one test
    // ran.
    EXPECT_NE(output.find("1 test"), std::string::npos) << output;
}

// Runs only inside the fused copy made above.
TEST(FusedChild, LoadsResourcesOfThisProgram)
{
    if (std::getenv(_CHILD) == nullptr)
        GTEST_SKIP() << "runs in the fused copy only";
    ByteBuffer buffer;
    // The lookup ignores case, and a null module means the running program. The second load below
    // shows that a backslash matches the stored slash.
    ASSERT_TRUE(LoadModuleResource(nullptr, u"LAUNCHER.LUA", buffer));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()), _SCRIPT);
    ASSERT_TRUE(LoadModuleResource(nullptr, u"skin\\bg.png", buffer));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()), "png bytes");
    EXPECT_FALSE(LoadModuleResource(nullptr, u"config.lua", buffer));
}
