// The install directory's helpers start-up uses: install.inf, the desktop shortcut, the launcher's
// copy of itself and the ".hidden" listing, with real files under a temporary home.
#include "launcher/core/launcher_state.h"
#include "launcher/install/install_files.h"
#include "launcher/startup/install_dir.h"
#include "platform/file.h"
#include "platform/scoped_environment.h"
#include "platform/shortcut.h"
#include "platform/system_info.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace Vexel;
using namespace VexelTest;
namespace fs = std::filesystem;

namespace {

class InstallFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mEnvironment.Set("HOME", mHome.Path().string());
        mEnvironment.Set("XDG_CONFIG_HOME", mHome / ".config");
        mEnvironment.Set("XDG_DATA_HOME", mHome / ".local/share");
        mState.mAppName = u"game";
        mState.mTitle = u"My Game";
        mSavedDirectory = CurrentDirectory();
    }
    void TearDown() override { EnterDirectory(mSavedDirectory); }

    std::string Desktop(const std::string& name) const { return mHome / ("Desktop/" + name); }

    TempDir mHome;
    ScopedEnvironment mEnvironment;
    LauncherState mState;
    String mSavedDirectory;
};

TEST_F(InstallFilesTest, ShortcutsOnlyWhenWantedAndNamedByTheFileNameAlone)
{
    EXPECT_FALSE(CreateShortcut(mState, u"Game", u"/opt/game/launcher"));
    EXPECT_FALSE(fs::exists(mHome / "Desktop"));

    mState.mShortcutWanted = true;
    struct Case {
        const char16_t* mName;
        const char* mLink;
    };
    const Case cases[] = {
        {u"x\\Game.exe", "Game.desktop"},
        {u"../../up/Other.bin", "Other.desktop"},
        {u"", "game.desktop"},  // appName
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mLink);
        EXPECT_TRUE(CreateShortcut(mState, test.mName, u"/opt/game/launcher"));
        std::string entry = ReadFileBytes(Desktop(test.mLink));
        EXPECT_NE(entry.find("Exec="), std::string::npos) << entry;
        EXPECT_NE(entry.find("/opt/game/launcher"), std::string::npos) << entry;
        EXPECT_NE(entry.find("Path=" + (mHome / ".local/share/vexel/game")), std::string::npos) << entry;
        EXPECT_TRUE((fs::status(Desktop(test.mLink)).permissions() & fs::perms::owner_exec) != fs::perms::none);
    }
    EXPECT_FALSE(fs::exists(mHome / "up"));
}

TEST_F(InstallFilesTest, InstallInfIsWrittenAsUtf16AndReadBack)
{
    std::string chosen = mHome / "games/\xE6\xB8\xB8\xE6\x88\x8F";
    EXPECT_EQ(Narrow(ComputeInstallDir(mState).View()), mHome / ".local/share/vexel/game");
    ASSERT_TRUE(WriteInstallInf(mState, Wide(chosen).c_str()));
    EXPECT_EQ(ReadFileBytes(mHome / ".local/share/vexel/game/install.inf").size(), Wide(chosen).size() * 2);
    EXPECT_EQ(Narrow(ComputeInstallDir(mState).View()), mHome / ".local/share/vexel/game") << "names no directory yet";
    fs::create_directories(chosen);
    EXPECT_EQ(Narrow(ComputeInstallDir(mState).View()), chosen);

    mState.mUseCurrentPath = true;
    EnterDirectory(Wide(mHome.Path().string()).c_str());
    EXPECT_EQ(Narrow(ComputeInstallDir(mState).View()), mHome.Path().string());
}

TEST_F(InstallFilesTest, TheLauncherCopiesItselfOnceUnderItsAppNameAndNeverOntoItself)
{
    std::string program = Narrow(GetModulePath().View());
    std::string programName = fs::path(program).filename().string();
    mState.mExeName = Wide(programName).c_str();
    mState.mShortcutWanted = true;

    // Started from its own install directory: nothing is copied, no shortcut is made.
    mState.mAppName = Wide(programName).c_str();
    EnterDirectory(Wide(fs::path(program).parent_path().string()).c_str());
    auto written = fs::last_write_time(program);
    CopyLauncherIntoInstallDir(mState);
    EXPECT_EQ(fs::last_write_time(program), written);
    EXPECT_FALSE(fs::exists(Desktop("My Game.desktop")));

    // Elsewhere: the copy is named after appName, with the shortcut and the icon beside it; an
    // identical copy is kept.
    mState.mAppName = u"game";
    std::string installDir = mHome / "install";
    EnterDirectory(Wide(installDir).c_str());
    CopyLauncherIntoInstallDir(mState);
    std::string copy = installDir + "/game";
    EXPECT_TRUE(FilesEqual(Wide(program).c_str(), Wide(copy).c_str()));
    std::string entry = ReadFileBytes(Desktop("My Game.desktop"));
    EXPECT_NE(entry.find("Exec=\"" + copy + "\""), std::string::npos) << entry;
    EXPECT_NE(entry.find("Categories=Game;"), std::string::npos) << entry;
    EXPECT_NE(entry.find("[Desktop Action uninstall]\nName=Uninstall\nExec=\"" + copy + "\" \"--uninstall\""),
              std::string::npos) << entry;
    EXPECT_EQ(Narrow(ShortcutTarget(Wide(Desktop("My Game.desktop")).c_str()).View()), copy);
    auto copied = fs::last_write_time(copy) - std::chrono::hours(1);
    fs::last_write_time(copy, copied);
    CopyLauncherIntoInstallDir(mState);
    EXPECT_EQ(fs::last_write_time(copy), copied);
    EXPECT_FALSE(fs::exists(fs::path(program).parent_path() / "appicon.png")) << "nothing beside the started program";
}

TEST_F(InstallFilesTest, ACopyUnderAnOlderNameIsReplaced)
{
    // An earlier version copied itself under the downloaded file's name and the menu started it.
    std::string installDir = mHome / "install";
    fs::create_directories(installDir);
    std::string older = installDir + "/game-setup (1).bin";
    std::ofstream(older) << "older launcher";
    std::string other = installDir + "/vexel3d.lod";
    std::ofstream(other) << "game";
    ASSERT_TRUE(CreateShortcut(Wide(older).c_str(), Wide(installDir).c_str(),
                               Wide(mHome / ".local/share/applications/My Game.desktop").c_str(), u"", u"", u""));
    mState.mShortcutWanted = true;
    EnterDirectory(Wide(installDir).c_str());
    CopyLauncherIntoInstallDir(mState);
    EXPECT_TRUE(fs::exists(installDir + "/game"));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(Narrow(ShortcutTarget(Wide(mHome / ".local/share/applications/My Game.desktop").c_str()).View()),
              installDir + "/game");
}

TEST_F(InstallFilesTest, HidingListsANameOnceAndLeavesDotNamesAlone)
{
    std::string directory = mHome.Path().string();
    std::ofstream(directory + "/.hidden") << "first";
    EXPECT_TRUE(HideDirectoryEntry(Wide(directory).c_str(), u"data"));
    EXPECT_TRUE(HideDirectoryEntry(Wide(directory).c_str(), u"data"));
    EXPECT_TRUE(HideDirectoryEntry(Wide(directory).c_str(), u".cache"));
    EXPECT_EQ(ReadFileBytes(directory + "/.hidden"), "first\ndata\n");
}

} // namespace
