// The stage machine on a headless window system: LauncherState, LauncherCore with the launcher
// window (frame 0), the main window record, frames made on demand, the core's hooks installed, and
// a clock the test moves.
//
// Scenarios run the real message loops. What the user or the web site does next is queued with
// When(condition, action): the clock runs the first queued step once its condition holds, so the
// steps act from the loops' idle turns, never from another thread or after a sleep. A loop that
// outlives its steps is a test bug: the clock then ends it and fails the test.
#pragma once

#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_core.h"
#include "launcher/core/launcher_state.h"
#include "launcher/core/web_window_list.h"
#include "launcher/loader/loader_host.h"
#include "launcher/stages/stage_actions.h"
#include "launcher/stages/stage_machine.h"
#include "support/test_support.h"
#include "ui/headless/headless_window_system.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"
#include "ui/skin/web_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VexelTest {

class StageTest : public ::testing::Test {
protected:
    // Clock reads allowed after the last step before the loop counts as stuck.
    static constexpr int _STUCK_TICKS = 20000;

    void SetUp() override
    {
        mState.mMainWindow = &mMainWindow;
        mCore.mLauncherWindow = MakeFrame(Vexel::_FRAME_LAUNCHER, Vexel::_FRAME_LAYERED, 800, 600);
        mState.mPrompts[Vexel::_PROMPT_QUIT] = u"Quit?";
        mState.mPrompts[Vexel::_PROMPT_MESSAGES] = u"Messages";
        mState.mPrompts[Vexel::_PROMPT_BOSS_KEY] = u"Add a modifier";
        mState.mPrompts[Vexel::_PROMPT_SAME_SERVER] = u"Same server, reload?";
        mState.mTitle = u"Game";
        Vexel::InstallCoreHooks(mContext);
    }
    void TearDown() override
    {
        EXPECT_TRUE(mSteps.empty()) << mSteps.size() << " scenario steps never ran";
        Vexel::CloseAllWebWindows(mContext);
        mMainWindow.Destroy();
        Vexel::FrameWindow::sHooks = Vexel::FrameHooks();
    }

    Vexel::FrameWindow* MakeFrame(int index, int type = Vexel::_FRAME_NORMAL, int width = 300, int height = 200)
    {
        auto frame = std::make_unique<Vexel::FrameWindow>();
        EXPECT_TRUE(frame->Create(mWindows, index, type, u"", 0, 0, width, height));
        mState.mFrames[index] = frame.get();
        mFrameRecords.push_back(std::move(frame));
        return mState.mFrames[index];
    }

    // The login page on the launcher window, as the default script adds it.
    Vexel::WebWindow* AddLoginPage(const char16_t* url)
    {
        EXPECT_TRUE(Vexel::AddLauncherPage(mContext, 10, 20, 400, 300, url, Vexel::WebWindow::_POPUP_PAGE, true, 0));
        return Page();
    }
    // The main window with the main page in it, as the web stage leaves them.
    Vexel::WebWindow* OpenMainPage()
    {
        EXPECT_TRUE(Vexel::CreateMainWindowOnce());
        mWindows.Show(Main(), Vexel::ShowCommand::_SHOW);
        Vexel::WebWindow* page = Vexel::AddWebWindow(mContext, Vexel::_MAIN_WEB_WINDOW_ID, Vexel::WebWindow::_CHILD_PAGE, Main(),
                                                     0, 0, 1200, 900);
        Vexel::InstallPageHooks(*page);
        return page;
    }

    Vexel::WebWindow* Page() { return Vexel::FindWebWindow(mContext, Vexel::_MAIN_WEB_WINDOW_ID); }
    Vexel::WindowHandle PageWindow() { return Page() != nullptr ? Page()->mWindow : 0; }
    Vexel::WindowHandle Main() const { return mMainWindow.mWindow; }
    Vexel::WindowHandle FrameHandle(int index) const { return mState.mFrames[index]->mWindow; }
    bool Visible(Vexel::WindowHandle window) const { return mWindows.IsVisible(window); }

    static Vexel::Array<Vexel::PageParam> Params(std::initializer_list<std::pair<const char16_t*, const char16_t*>> pairs)
    {
        Vexel::Array<Vexel::PageParam> params;
        for (const auto& [name, value] : pairs)
            params.Append(Vexel::PageParam{name, value});
        return params;
    }
    static Vexel::Array<Vexel::PageParam> GameParams()
    {
        return Params({{u"libmd5", u"0123456789abcdef0123456789abcdef"}, {u"liburl", u"http://cdn.test/vexel3d.lod"},
                       {u"size", u"300"}, {u"param1", u"server=7"}});
    }
    bool Load(const char16_t* url, const Vexel::Array<Vexel::PageParam>& params = {})
    {
        return mWindows.LoadPage(PageWindow(), url, params);
    }

    // Takes and dispatches what is ready; true when a quit message came among it.
    bool Pump()
    {
        bool quit = false;
        Vexel::WindowMessage message;
        while (mWindows.PeekMessage(message)) {
            if (message.mMessage == Vexel::_MSG_QUIT)
                quit = true;
            else
                mWindows.Dispatch(message);
        }
        return quit;
    }

    // The scenario driver.
    void When(std::function<bool()> condition, std::function<void()> action)
    {
        mSteps.push_back(Step{std::move(condition), std::move(action)});
    }
    // Once the game stage runs, the user closes the main window and answers the quit question with yes.
    void ThenQuit()
    {
        When([this] { return mWindows.IsWindow(mCore.mGameHost) && Visible(Main()); }, [this] {
            mWindows.QueueAnswer(Vexel::QuestionAnswer::_YES);
            mWindows.RequestClose(Main());
        });
    }

    int TraceCount(const std::string& text) const
    {
        const auto& lines = mLog.Trace();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    Vexel::_dword Tick()
    {
        if (!mInStep && !mSteps.empty() && mSteps.front().mCondition()) {
            mInStep = true;
            Step step = std::move(mSteps.front());
            mSteps.pop_front();
            step.mAction();
            mInStep = false;
            mIdleTicks = 0;
        } else if (++mIdleTicks == _STUCK_TICKS) {
            ADD_FAILURE() << "the stage loop waits for ever; steps left: " << mSteps.size();
            mSteps.clear();
            mCore.mExitState = Vexel::ExitState::_QUIT;
            mWindows.PostQuit(0);
        }
        return mNow;
    }

    struct Step {
        std::function<bool()> mCondition;
        std::function<void()> mAction;
    };
    Vexel::_dword mNow = 1000;
    std::deque<Step> mSteps;
    bool mInStep = false;
    int mIdleTicks = 0;
    LogCapture mLog;
    Vexel::HeadlessWindowSystem mWindows{[this] { return Tick(); }};
    Vexel::LauncherState mState;
    Vexel::LauncherCore mCore{mWindows};
    Vexel::LoaderHost mLoader{mWindows};
    Vexel::LauncherContext mContext{mState, mCore, mWindows, mLoader};
    std::vector<std::unique_ptr<Vexel::FrameWindow>> mFrameRecords;
    Vexel::MainWindow mMainWindow;
};

} // namespace VexelTest
