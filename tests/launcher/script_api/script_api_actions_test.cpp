// `_launcher`'s immediate actions: messages to the launcher's windows, the environment, the
// duties' results.
#include "launcher/launcher_fixture.h"

#include <cstdlib>
#include <vector>

using namespace VexelTest;

namespace {

std::vector<Vexel::WindowMessage> sSeen;

bool RecordMessage(const Vexel::WindowMessage& message, Vexel::FrameWindow&)
{
    sSeen.push_back(message);
    return true;
}

} // namespace

TEST_F(LauncherTest, SendMsgReachesTheLauncherWindowAtOnce)
{
    Vexel::FrameHooks saved = Vexel::FrameWindow::sHooks;
    Vexel::FrameWindow::sHooks.mOnMessage = RecordMessage;
    sSeen.clear();
    Run("_launcher:sendMsg(1124, 0x10001, -5):sendMsg(1125)");
    Vexel::FrameWindow::sHooks = saved;
    ASSERT_EQ(LastError(), "");
    ASSERT_EQ(sSeen.size(), 2u) << "delivered before the call returns, the main window being hidden";
    EXPECT_EQ(sSeen[0].mWindow, mState.mFrames[0]->mWindow);
    EXPECT_EQ(sSeen[0].mMessage, 1124u);
    EXPECT_EQ(sSeen[0].mWParam, 1u) << "wparam is 16 bits";
    EXPECT_EQ(sSeen[0].mLParam, -5);
    EXPECT_EQ(sSeen[1].mMessage, 1125u);
    EXPECT_EQ(sSeen[1].mWParam, 0u);
}

TEST_F(LauncherTest, SetEnvironmentSetsTheVariableAtOnce)
{
    unsetenv("VEXEL_SCRIPT_TEST");
    Run("_launcher:setEnvironment('VEXEL_SCRIPT_TEST', 'a value')");
    const char* value = std::getenv("VEXEL_SCRIPT_TEST");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "a value");
    unsetenv("VEXEL_SCRIPT_TEST");
}

TEST_F(LauncherTest, DutiesAnswerForTheScript)
{
    EXPECT_EQ(RunText("return type(_launcher:createPlatformClient('x'))"), "boolean");
    EXPECT_EQ(RunText("return type(_launcher:installPreloadPack('pack'))"), "boolean");
    EXPECT_EQ(RunText("return tostring(_launcher:browse('') == _launcher)"), "true") << "an empty url opens nothing";
}
