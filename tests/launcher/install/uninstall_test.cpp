// The player's removal of one launcher: what it finds and what it leaves, with real files under a
// temporary home.
#include "launcher/core/launcher_state.h"
#include "launcher/install/uninstall.h"
#include "platform/file.h"
#include "platform/scoped_environment.h"
#include "platform/shortcut.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

using namespace Vexel;
using namespace VexelTest;
namespace fs = std::filesystem;

namespace {

TEST(Uninstall, RemovesThisLaunchersFilesAndEntriesOnly)
{
    TempDir home;
    ScopedEnvironment environment;
    environment.Set("HOME", home.Path().string());
    environment.Set("XDG_CONFIG_HOME", home / ".config");
    environment.Set("XDG_DATA_HOME", home / ".local/share");
    environment.Set("XDG_CACHE_HOME", home / ".cache");
    LauncherState state;
    state.mAppName = u"game";
    state.mTitle = u"My Game";

    std::string data = home / ".local/share/vexel/game";
    std::string other = home / ".local/share/vexel/other";
    std::string recorded = home / "games/game";  // a data folder chosen by free space
    for (const std::string& folder : {data + "/browser", other, recorded, std::string(home / ".cache/vexel/game/browser"),
                                      std::string(home / ".cache/vexel/other")})
        fs::create_directories(folder);
    std::ofstream(data + "/game") << "launcher";
    std::ofstream(recorded + "/vexel3d.lod") << "loader";
    std::u16string inf = Wide(recorded);
    // Writes the UTF-16 units as they lie in memory, two bytes each, with no byte order mark and
    // no ending zero. On a little-endian machine this is the form in which install.inf is read.
    std::ofstream(data + "/install.inf", std::ios::binary).write(reinterpret_cast<const char*>(inf.data()), inf.size() * 2);
    auto entry = [&](const std::string& path, const std::string& target) {
        ASSERT_TRUE(CreateShortcut(Wide(target).c_str(), u"", Wide(path).c_str(), u"", u"", u""));
    };
    // The file name says nothing about the game, so this entry can be found only by the program it
    // starts. Other.desktop below is the counterpart: same folder, but a target in another
    // launcher's directory.
    entry(home / "Desktop/Renamed.desktop", data + "/game");
    entry(home / ".local/share/applications/My Game.desktop", data + "/game");
    entry(home / ".local/share/applications/Other.desktop", other + "/other");
    // The program lies outside the data folders, so here the title "My Game" is what ties the
    // autostart entry to this launcher.
    ASSERT_TRUE(SetRunAtStartup(Wide(home / "Downloads/game-setup").c_str(), u"My Game"));

    Array<String> found = UninstallTargets(state);
    // A set, so that the comparison does not depend on the order in which the targets are found.
    std::set<std::string> targets;
    for (_dword i = 0; i < found.Length(); i++)
        targets.insert(Narrow(found[i].View()));
    // Whole folders are listed, not their contents: the cache folder of the game appears although
    // the test made just its browser subfolder.
    std::set<std::string> expected = {recorded, data, home / ".cache/vexel/game", home / "Desktop/Renamed.desktop",
                                      home / ".local/share/applications/My Game.desktop",
                                      home / ".config/autostart/My Game.desktop"};
    EXPECT_EQ(targets, expected);

    // An empty answer means that no target was left behind; the loops below confirm it on the
    // disk.
    EXPECT_EQ(RemoveUninstallTargets(found).Length(), 0u);
    for (const std::string& gone : expected)
        EXPECT_FALSE(fs::exists(gone)) << gone;
    // The parent "games" stays although the recorded folder inside it went: removal does not climb
    // above the target.
    for (const std::string& kept : {other, std::string(home / ".cache/vexel/other"),
                                    std::string(home / ".local/share/applications/Other.desktop"),
                                    std::string(home / "games")})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_EQ(UninstallTargets(state).Length(), 0u) << "nothing is left to remove";
}

TEST(Uninstall, ARecordedFolderAboveTheHomeIsNeverRemoved)
{
    TempDir home;
    ScopedEnvironment environment;
    environment.Set("HOME", (home / "player").c_str());
    environment.Set("XDG_DATA_HOME", home / "player/.local/share");
    environment.Set("XDG_CACHE_HOME", home / "player/.cache");
    environment.Set("XDG_CONFIG_HOME", home / "player/.config");
    LauncherState state;
    state.mAppName = u"game";
    std::string data = home / "player/.local/share/vexel/game";
    fs::create_directories(data);
    // The three folders contain the player's home, are the home, or are the root of the file
    // system. Taking one of them as a game folder would delete far more than the game.
    for (const std::string& named : {home.Path().string(), std::string(home / "player"), std::string("/")}) {
        SCOPED_TRACE(named);
        std::u16string inf = Wide(named);
        // Opening the stream truncates the file, so each round replaces the record of the one
        // before.
        std::ofstream(data + "/install.inf", std::ios::binary).write(reinterpret_cast<const char*>(inf.data()), inf.size() * 2);
        Array<String> found = UninstallTargets(state);
        // The data folder is still offered, the recorded one is dropped. The test ends at the list
        // and does not call RemoveUninstallTargets, so a wrong list for "/" cannot delete
        // anything.
        ASSERT_EQ(found.Length(), 1u);
        EXPECT_EQ(Narrow(found[0].View()), data);
    }
}

} // namespace
