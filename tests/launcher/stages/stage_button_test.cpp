// A click on a frame's user button reaches the script's onClick through the core's button hook.
#include "launcher/launcher_fixture.h"

#include "launcher/stages/stage_machine.h"
#include "ui/skin/frame_window.h"

namespace VexelTest {
namespace {

using namespace Vexel;

TEST_F(LauncherTest, UserButtonClickCallsTheScriptHandler)
{
    InstallCoreHooks(mContext);
    Run("clicks = 0\n"
        "local button = _launcher:addUserButton(10, 20, 30, 40, '', '', '', 0, 0)\n"
        "function button.onClick(self) clicks = clicks + 1 end");
    ASSERT_EQ(LastError(), "");
    WindowHandle frame = mState.mFrames[0]->mWindow;
    mWindows.Post(frame, _MSG_LBUTTON_DOWN, 0, PackPair(15, 25));
    mWindows.Post(frame, _MSG_LBUTTON_UP, 0, PackPair(15, 25));
    // A press that is released elsewhere is no click.
    mWindows.Post(frame, _MSG_LBUTTON_DOWN, 0, PackPair(15, 25));
    mWindows.Post(frame, _MSG_LBUTTON_UP, 0, PackPair(100, 100));
    WindowMessage message;
    while (mWindows.PeekMessage(message))
        mWindows.Dispatch(message);
    EXPECT_EQ(RunNumber("return clicks"), 1);
    FrameWindow::sHooks = FrameHooks();
}

} // namespace
} // namespace VexelTest
