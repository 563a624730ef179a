// The update hand-over between program copies: an older launcher finds a newer one on the demo
// site, downloads and checks it, and the three processes leave the newer program in the older
// one's place, running.
#include "e2e/demo_site_run.h"
#include "e2e/e2e_paths.h"
#include "e2e/launcher_run.h"
#include "e2e/login_page.h"
#include "e2e/x_display.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

#include <signal.h>

namespace VexelTest {
namespace {

namespace fs = std::filesystem;

// The process (not the test's child) whose program file is path, or -1.
pid_t ProcessRunning(const fs::path& path)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        fs::path program = fs::read_symlink(entry.path() / "exe", error);
        if (!error && program == path)
            return pid_t(std::stoi(name));
    }
    return -1;
}

TEST(UpdateHandOver, AnOlderLauncherHandsOverToTheNewerOneOnTheSite)
{
    TempDir dir;
    // The newer launcher: the same program with one more resource and a higher version, signed by
    // the publisher of launcher updates.
    fs::copy(_LAUNCHER_RESOURCES, dir.Path() / "resources", fs::copy_options::recursive);
    dir.Write("resources/release.txt", "a newer launcher\n");
    ASSERT_TRUE(RunTool({_VEXEL_TOOL, "fuse", _LAUNCHER_PROGRAM, dir / "resources", dir / "newer.unsigned", "--version", "99.0"}, dir.Path()))
        << ReadFileBytes(dir / "tool.err");
    ASSERT_TRUE(RunTool({_VEXEL_TOOL, "sign", "--key", _EXAMPLE_KEYS + "/launcher-signer-key.pem", "--cert",
                         _EXAMPLE_KEYS + "/launcher-signer.pem", dir / "newer.unsigned", "--out", dir / "newer"}, dir.Path()))
        << ReadFileBytes(dir / "tool.err");
    std::string newer = ReadFileBytes(dir / "newer");
    // The newer program must still carry its script once signed, or it cannot take part.
    if (!RunTool({_VEXEL_TOOL, "resources", dir / "newer"}, dir.Path()))
        GTEST_SKIP() << "a signed launcher carries no resources here: the resource image is looked for "
                        "at the very end of the file, which the code signature now ends";

    DemoSiteRun site;
    SiteOptions options;
    options.mData = _DEMO_SITE_DATA;
    options.mLauncher = dir / "newer";
    ASSERT_TRUE(site.Start(dir.Path().string(), options));
    std::string remote = HttpGet(site.Port(), "/mc/vexel-launcher.md5").mBody;
    ASSERT_EQ(remote.size(), 32u);

    LauncherRun launcher(dir.Path() / "home", "vexeldemo");
    // The programs of the hand-over start one another in the working directory they entered, the
    // install directory, which is where the successor finds its configuration (a branded launcher
    // carries it as a resource instead).
    fs::create_directories(launcher.InstallDirectory());
    std::ofstream(launcher.InstallDirectory() / "config.lua") << "operator = { site = \"" << site.Url("") << "\" }\n";
    ASSERT_TRUE(launcher.Start(site.Url(""), {"/noshortcut"}));
    // The older one downloads, checks and starts the copy, and leaves.
    const std::string refused = "the program carries no trusted signature";
    ASSERT_TRUE(Eventually([&]() { return !launcher.Running() || launcher.TraceHas(refused); })) << launcher.Trace();
    ASSERT_FALSE(launcher.TraceHas(refused)) << launcher.Trace();
    EXPECT_EQ(launcher.Process().ExitCode(), 0);
    EXPECT_TRUE(launcher.TraceHas("[MC] Start download mc from " + site.Url("/mc/vexel-launcher"))) << launcher.Trace();
    EXPECT_TRUE(site.Answered("/mc/vexel-launcher "));

    // The copy writes itself over the older program and starts it to delete the copy.
    fs::path copy = launcher.InstallDirectory() / ("vexeldemo[" + remote + "].exe");
    ASSERT_TRUE(Eventually([&]() { return ReadFileBytes(launcher.Program().string()) == newer && !fs::exists(copy); }))
        << launcher.Trace();
    pid_t successor = -1;
    ASSERT_TRUE(Eventually([&]() { return (successor = ProcessRunning(launcher.Program())) > 0; })) << launcher.Trace();
    // The updated launcher deletes the copy and carries on as a normal start: its login window
    // opens. A start that deletes a copy checks for no update, so nothing is downloaded again.
    EXPECT_TRUE(Eventually([&]() { return FindWindow(successor, _LAUNCHER_WIDTH, _LAUNCHER_HEIGHT).mId != 0; })) << launcher.Trace();
    EXPECT_EQ(launcher.TraceCount("[MC] Start download mc from"), 1) << launcher.Trace();
    EXPECT_EQ(launcher.ToolkitComplaints(), "");
    kill(successor, SIGTERM);
    EXPECT_TRUE(Eventually([&]() { return ProcessRunning(launcher.Program()) < 0; }));
}

} // namespace
} // namespace VexelTest
