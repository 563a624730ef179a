// `_launcher` methods that read the program's resources: this test program carries the launcher's
// skin, a test loader "vexel3d.lod" and region data "shape.rgn" / "damaged.rgn".
#include "launcher/launcher_fixture.h"
#include "launcher/stages/stage_actions.h"
#include "platform/file.h"

#include <cstdlib>
#include <optional>

using namespace VexelTest;

namespace {

// Points $HOME at a temporary directory; InstallDir lies in its default data folder
// (~/.local/share) while XDG_DATA_HOME is unset.
class HomeOverride {
public:
    // The old values are copied into strings before the first setenv, because the pointers getenv
    // returns may become invalid when the environment changes.
    explicit HomeOverride(const TempDir& dir)
    {
        if (const char* old = std::getenv("HOME"))
            mOld = old;
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            mOldData = old;
        setenv("HOME", dir.Path().c_str(), 1);
        // A value inherited from the shell would otherwise take the place of the default folder
        // below HOME, and the tests would look for the loader in the wrong directory.
        unsetenv("XDG_DATA_HOME");
    }
    // XDG_DATA_HOME needs no else branch: the constructor already removed it, so a variable that
    // was unset before is still unset here.
    ~HomeOverride()
    {
        if (mOld)
            setenv("HOME", mOld->c_str(), 1);
        else
            unsetenv("HOME");
        if (mOldData)
            setenv("XDG_DATA_HOME", mOldData->c_str(), 1);
    }

private:
    // No value means the variable was unset, which differs from set but empty; the destructor
    // restores the two cases differently.
    std::optional<std::string> mOld;
    std::optional<std::string> mOldData;
};

} // namespace

TEST_F(LauncherTest, SkinImagesComeFromTheProgramWhateverTheirCase)
{
    Run("_launcher:setBackground('BG.png', 0):setBackgroundLogo('logo.png'):setCustomTitleBarIcon('no-such.png')");
    ASSERT_EQ(LastError(), "");
    ASSERT_NE(mState.mFrames[0]->mBackground, nullptr);
    EXPECT_EQ(mState.mFrames[0]->mBackground->Width(), 1242);
    EXPECT_EQ(mState.mFrames[0]->mBackground->Height(), 782);
    ASSERT_NE(mMainWindow.mLogo, nullptr);
    EXPECT_EQ(mMainWindow.mIcon, nullptr);

    Run("_launcher:addCloseButton(1, 2, 36, 36, 'close1.png', 'close2.png', 'missing.png', 0)");
    const Vexel::FrameButton& button = mState.mFrames[0]->mButtons[0];
    ASSERT_NE(button.mNormal, nullptr);
    EXPECT_EQ(button.mNormal->Width(), 36);
    EXPECT_NE(button.mHover, nullptr);
    EXPECT_EQ(button.mPressed, nullptr) << "that state draws nothing";
}

TEST_F(LauncherTest, TitleBarBackgroundNeedsAllThreeImages)
{
    // The left and right images exist, as the second call shows, yet neither is stored. The three
    // are taken together or not at all.
    Run("_launcher:setCustomTitleBarBackground('bg_top_l.png', 'missing.png', 'bg_top_r.png')");
    EXPECT_EQ(mMainWindow.mTitleLeft, nullptr) << "one missing image leaves the title bar unchanged";
    EXPECT_EQ(mMainWindow.mTitleRight, nullptr);

    Run("_launcher:setCustomTitleBarBackground('bg_top_l.png', 'bg_top_m.png', 'bg_top_r.png')");
    ASSERT_NE(mMainWindow.mTitleLeft, nullptr);
    // The pointer is kept so that the last check compares identity: an equal image loaded again
    // would not pass for the earlier skin.
    Vexel::ImagePtr middle = mMainWindow.mTitleMiddle;
    ASSERT_NE(middle, nullptr);
    // An empty name counts as a missing image. The outer names are swapped here, so this call asks
    // for a different skin from the one in place.
    Run("_launcher:setCustomTitleBarBackground('bg_top_r.png', '', 'bg_top_l.png')");
    EXPECT_EQ(mMainWindow.mTitleMiddle, middle) << "the earlier skin stays";
}

TEST_F(LauncherTest, SetupRegionShapesTheFrame)
{
    // The capture starts before the scripts run, because the trace line about the damaged data is
    // looked up at the end.
    LogCapture log;
    Run("_launcher:setupRegion('SHAPE.RGN', 0)");
    Vexel::FrameWindow& frame = *mState.mFrames[0];
    ASSERT_EQ(frame.mShape.Length(), 2u);
    // Comparing the second rectangle shows that the data is read on past the first one.
    EXPECT_EQ(frame.mShape[1], (Vexel::WindowRect{4, 20, 345, 164}));

    // The refused calls follow a successful one on the same frame, so the two rectangles still
    // present prove that the old shape was kept and not cleared.
    Run("_launcher:setupRegion('damaged.rgn', 0):setupRegion('', 0):setupRegion('missing.rgn', 0)");
    EXPECT_EQ(frame.mShape.Length(), 2u) << "damaged, empty or missing region data changes nothing";
    EXPECT_TRUE(log.TraceContains("[MC] Region data damaged.rgn is damaged"));
}

TEST_F(LauncherTest, SetLoaderSeedsAndReplacesOnlyWhenAsked)
{
    // The directory is declared before the override and so destroyed after it: HOME is restored
    // while the directory it points to still exists.
    TempDir home;
    HomeOverride override(home);
    // The application name becomes the last folder of the loader's directory, so it has to be set
    // before the first setLoader call.
    Run("_launcher.appName = 'game'");
    const std::string target = home / ".local/share/vexel/game/vexel3d.lod";

    Run("_launcher:setLoader('vexel3d.lod')");
    EXPECT_EQ(ReadFileBytes(target), "test loader module\n") << "a missing loader is written";
    EXPECT_EQ(Text(mState.mLoaderFile), "") << "without the flag the file only seeds the directory";

    // The text differs from the resource, so reading the file back tells a kept loader from a
    // rewritten one.
    home.Write(".local/share/vexel/game/vexel3d.lod", "newer loader");
    Run("_launcher:setLoader('vexel3d.lod', false)");
    EXPECT_EQ(ReadFileBytes(target), "newer loader") << "an existing loader is kept";
    EXPECT_EQ(Text(mState.mLoaderFile), "");

    // With true the file is overwritten and its path is also recorded in mLoaderFile, which the
    // two calls before left empty.
    Run("_launcher:setLoader('vexel3d.lod', true)");
    EXPECT_EQ(ReadFileBytes(target), "test loader module\n");
    EXPECT_EQ(Text(mState.mLoaderFile), target);

    LogCapture log;
    Run("_launcher:setLoader('other.lod', true):setLoader('', true)");
    EXPECT_EQ(Text(mState.mLoaderFile), target) << "a loader the program does not carry is not taken";
    EXPECT_TRUE(log.TraceContains("[MC] No loader resource other.lod"));
}

TEST_F(LauncherTest, SetLoaderWithCurrentPathUsesTheDataDirectory)
{
    TempDir dir;
    // EnterDirectory hands back the directory it leaves. That one is entered again before the
    // temporary directory is deleted, since the working directory belongs to the whole process.
    std::string previous = Narrow(Vexel::EnterDirectory(Wide(dir.Path().string()).c_str()).View());
    Run("_launcher.useCurrentPath = true; _launcher:setLoader('vexel3d.lod', true)");
    Vexel::EnterDirectory(Wide(previous).c_str());
    EXPECT_EQ(ReadFileBytes(dir / "data/vexel3d.lod"), "test loader module\n");
    EXPECT_EQ(Text(mState.mLoaderFile), dir / "data/vexel3d.lod");
}

TEST_F(LauncherTest, StartLoaderWritesTheLoaderAndKeepsGivenParameters)
{
    TempDir home;
    HomeOverride override(home);
    Run("_launcher.appName = 'game'\n_launcher:startLoader('vexel3d.lod')");
    EXPECT_EQ(mState.mMcType, Vexel::McType::_LOADER);
    EXPECT_EQ(mState.mLoaderParams.Length(), 0u) << "only a name: no parameters";
    EXPECT_EQ(Text(mState.mLoaderFile), home / ".local/share/vexel/game/vexel3d.lod");
    EXPECT_EQ(ReadFileBytes(home / ".local/share/vexel/game/vexel3d.lod"), "test loader module\n");

    Run("_launcher:startLoader('vexel3d.lod', 'a=1', '', 'b=2')");
    ASSERT_EQ(mState.mLoaderParams.Length(), 2u);
    EXPECT_EQ(Text(mState.mLoaderParams[1]), "b=2");

    mState.mMcType = Vexel::McType::_WEB_GAME;
    Run("_launcher:startLoader('')");
    EXPECT_EQ(mState.mMcType, Vexel::McType::_WEB_GAME) << "an empty name does nothing";
}

TEST_F(LauncherTest, TheMainWindowCarriesTheProgramIcon)
{
    ASSERT_TRUE(Vexel::CreateMainWindowOnce());
    // The icon is read back from the window system by the window's handle, which shows that it
    // reached the window and was not merely loaded.
    Vexel::ImagePtr icon = mWindows.Icon(mMainWindow.mWindow);
    ASSERT_NE(icon, nullptr);
    EXPECT_GT(icon->Width(), 0);
}
