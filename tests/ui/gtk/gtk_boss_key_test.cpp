// The launcher's boss key on the X server: pressed through the X test extension, it hides the main
// window and the frames, and brings them back.
#include "gtk_test_support.h"
#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_core.h"
#include "launcher/core/launcher_state.h"
#include "launcher/core/web_window_list.h"
#include "launcher/loader/loader_host.h"
#include "launcher/stages/stage_actions.h"
#include "launcher/stages/stage_machine.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"
#include "ui/skin_test_support.h"

#include <X11/keysym.h>

#include <memory>

using namespace Vexel;
using namespace VexelTest;

namespace {

// Drives the launcher with real X key events: one press of the boss key must take the main window
// and a server frame off the screen, and a second press must bring the main window back. The
// fixture puts together a state, core, loader and context by hand and installs the core hooks on
// them, so the key goes from the X server through mWindows into the launcher's code. TearDown
// destroys the windows before the base class and the members they use go away.
constexpr _dword _CONTROL_ALT_Z = 0x065A;

class GtkBossKeyTest : public GtkWindowTest {
protected:
    void SetUp() override
    {
        mState.mMainWindow = &mMain;
        mState.mTitle = u"Game";
        mState.mWidth = 400;
        mState.mHeight = 300;
        mState.mBossKey = int(_CONTROL_ALT_Z);
        mState.mBossKeyEnabled = true;
        mMain.mTitleLeft = Solid(60, 30, 0x553311);
        mCore.mLauncherWindow = MakeFrame(_FRAME_LAUNCHER, 10, 10);
        InstallCoreHooks(mContext);
    }
    void TearDown() override
    {
        CloseAllWebWindows(mContext);
        mMain.Destroy();
        for (auto& frame : mFrames)
            frame->Destroy();
        // sHooks is static and outlives the fixture, so it goes back to the default here;
        // otherwise the next test would start with whatever this one left in it.
        FrameWindow::sHooks = FrameHooks();
        GtkWindowTest::TearDown();
    }
    FrameWindow* MakeFrame(int index, int x, int y)
    {
        auto frame = std::make_unique<FrameWindow>();
        EXPECT_TRUE(frame->Create(mWindows, index, _FRAME_NORMAL, u"", x, y, 200, 120));
        frame->mBackground = Solid(20, 20, 0x224466);
        mState.mFrames[index] = frame.get();
        // The vector may move its pointers as it grows, but each frame keeps its own heap address,
        // so the raw pointers held in mState and mCore stay valid.
        mFrames.push_back(std::move(frame));
        return mState.mFrames[index];
    }
    void PressBossKey()
    {
        mX.Key(XK_Control_L, true);
        mX.Key(XK_Alt_L, true);
        mX.Key(XK_z, true);
        mX.Key(XK_z, false);
        mX.Key(XK_Alt_L, false);
        mX.Key(XK_Control_L, false);
    }

    LauncherState mState;
    LauncherCore mCore{mWindows};
    LoaderHost mLoader{mWindows};
    // Built from the members above it, so it has to stay declared below them.
    LauncherContext mContext{mState, mCore, mWindows, mLoader};
    MainWindow mMain;
    std::vector<std::unique_ptr<FrameWindow>> mFrames;
};

TEST_F(GtkBossKeyTest, TheBossKeyHidesEveryWindowAndBringsThemBack)
{
    ASSERT_TRUE(CreateMainWindowOnce());
    Vexel::ShowWindow(mMain.mWindow);
    FrameWindow* server = MakeFrame(_FRAME_SERVER, 500, 100);
    mWindows.Show(server->mWindow, ShowCommand::_SHOW);
    // The point (510, 110) lies 10 pixels inside the frame placed at (500, 100), so its background
    // colour there proves the frame is painted, not just mapped.
    ASSERT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(510, 110) == 0x224466 && Viewable(mMain.mWindow); }));
    mX.SaveScreen(mWindows.ScreenRect(), "boss-key-before");

    PressBossKey();
    ASSERT_TRUE(RunUntil(mWindows, [&] { return !Viewable(mMain.mWindow) && !Viewable(server->mWindow); }));
    EXPECT_FALSE(mWindows.IsVisible(mMain.mWindow));
    EXPECT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(510, 110) != 0x224466; })) << "the frame is off the screen";
    mX.SaveScreen(mWindows.ScreenRect(), "boss-key-hidden");

    PressBossKey();
    ASSERT_TRUE(RunUntil(mWindows, [&] { return Viewable(mMain.mWindow); }));
    EXPECT_TRUE(mWindows.IsVisible(mMain.mWindow));
}

} // namespace
