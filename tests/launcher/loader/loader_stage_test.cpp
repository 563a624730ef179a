// The game loader in the stage machine: the loader stage (startLoader's way) on the headless window
// system, with the signed sample loader and the example anchors.
#include "launcher/core/launcher_duties.h"
#include "launcher/core/launcher_messages.h"
#include "launcher/loader/loader_host.h"
#include "launcher/stage_fixture.h"

using namespace Vexel;
using namespace VexelTest;

namespace {

class LoaderStageTest : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        LoaderHost& host = mLoader;
        host.mSettings.mTrustAnchors = ReadFileBytes(std::string(VEXEL_EXAMPLE_KEYS) + "/ca.pem");
        host.mSettings.mPublishers.Clear();
        host.mSettings.mPublishers.Append(u"Vexel Example Loader");
        host.mSettings.mRevocationURL.Clear();
        mState.mMcType = McType::_LOADER;
        mState.mLoaderFile = String(std::u16string_view(Wide(std::string(VEXEL_SAMPLE_LOADERS) + "/vexel3d.lod")));
        mState.mLoaderParams.Append(u"stars=4");
        mState.mLoaderParams.Append(u"player=stage");
    }
    void TearDown() override
    {
        ResetStage();
        StageTest::TearDown();
    }

    std::intptr_t Query(std::uintptr_t what)
    {
        return ForwardToLoader(mContext, WindowMessage{mCore.mGameHost, 1024, what, 0});
    }
};

} // namespace

TEST_F(LoaderStageTest, LoaderRunsInTheGameHostAndARefreshReloadsItOnce)
{
    std::intptr_t parameters = -1, afterRefresh = -1;
    auto started = [this] { return LoaderLoaded(mContext) && mLoader.mStarted; };
    When(started, [&] {
        parameters = Query(0);
        // Two refresh commands in one idle turn refresh once.
        mWindows.Send(Main(), _MSG_COMMAND, _CMD_REFRESH, 0);
        mWindows.Send(Main(), _MSG_COMMAND, _CMD_REFRESH, 0);
    });
    When(started, [&] { afterRefresh = Query(0); });
    ThenQuit();

    RunStage();

    EXPECT_EQ(parameters, 2);
    EXPECT_EQ(TraceCount("[MC] Refresh, re-initializing"), 1);
    EXPECT_EQ(afterRefresh, 2) << "the parameters are given once again, not twice";
    EXPECT_EQ(mCore.mExitState, ExitState::_QUIT);
}

TEST_F(LoaderStageTest, RefusedLoaderLeavesTheLoadingScreenWithItsMessage)
{
    mLoader.mSettings.mPublishers.Clear();
    When([this] { return mWindows.IsWindow(mCore.mGameHost) && !mLoader.mErrorText.IsEmpty(); }, [] {});
    ThenQuit();

    RunStage();

    EXPECT_FALSE(LoaderLoaded(mContext));
    EXPECT_EQ(TraceCount("Invalid signature of loader, contact "), 1);
}
