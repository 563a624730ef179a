// An operator's launcher folder run as it is edited: vexel-launcher --dev DIR.
#include "e2e/child_process.h"
#include "e2e/e2e_paths.h"
#include "e2e/launcher_run.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace VexelTest {
namespace {

// The folder's own script runs, and saving a new one restarts the launcher on it.
TEST(OperatorFolder, DevRunsTheFoldersScriptAndRestartsOnEachSave)
{
    TempDir dir;
    dir.Write("game/launcher.lua", "print('script version A')\n_launcher:setBackground('missing.png', 0)\n");
    // A home of its own: another run of these tests at the same time must not find this launcher
    // running already.
    const std::map<std::string, std::string> home = {
        {"HOME", dir / "home"},
        {"XDG_DATA_HOME", dir / "home/.local/share"},
        {"XDG_CONFIG_HOME", dir / "home/.config"},
        {"XDG_CACHE_HOME", dir / "home/.cache"},
        {"XDG_RUNTIME_DIR", LauncherRun::RuntimeDirectory().string()},
        {"DBUS_SESSION_BUS_ADDRESS", ""},
    };
    ChildProcess launcher;
    ASSERT_TRUE(launcher.Start({_VEXEL_LAUNCHER, "--dev", dir / "game", "--headless"}, dir.Path().string(), home,
                               dir / "out", dir / "err"));
    // Once by the check, once by the launcher.
    auto count = [&](const std::string& text, std::size_t from = 0) {
        std::string errors = launcher.Errors();
        int found = 0;
        for (std::size_t at = errors.find(text, from); at != std::string::npos; at = errors.find(text, at + 1))
            found++;
        return found;
    };
    ASSERT_TRUE(Eventually([&] { return count("script version A") == 2; })) << launcher.Errors();
    // The folder is checked before each start: its warnings show with the line.
    EXPECT_NE(launcher.Errors().find("launcher.lua:2: warning: image missing.png does not exist"), std::string::npos)
        << launcher.Errors();
    // A save through a temporary file and a rename, as editors do.
    dir.Write("game/.launcher.lua.swp", "scratch");
    dir.Write("game/launcher.new", "print('script version B')\n");
    std::filesystem::rename(dir / "game/launcher.new", dir / "game/launcher.lua");
    const std::string restart = "--dev: launcher.lua changed, restarting the launcher";
    ASSERT_TRUE(Eventually([&] { return count(restart) == 1; })) << launcher.Errors();
    std::size_t restarted = launcher.Errors().find(restart);
    ASSERT_TRUE(Eventually([&] { return count("script version B", restarted) == 2; })) << launcher.Errors();
    EXPECT_EQ(count(restart), 1) << "the swap file and the rename's steps are one edit";
    EXPECT_TRUE(launcher.Running());
    launcher.Stop();
    EXPECT_EQ(launcher.ExitCode(), 0);

    ChildProcess empty;
    ASSERT_TRUE(empty.Start({_VEXEL_LAUNCHER, "--dev", dir / "nothing"}, dir.Path().string(), home, dir / "out2", dir / "err2"));
    ASSERT_TRUE(empty.WaitForExit());
    EXPECT_EQ(empty.ExitCode(), 2);
    EXPECT_NE(empty.Errors().find("no launcher.lua there"), std::string::npos) << empty.Errors();
}

} // namespace
} // namespace VexelTest
