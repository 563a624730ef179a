// The launcher's duties on a headless window system: a launcher context (state, core, loader host)
// handed to the stage machine as start-up does, the main window record, frames made on demand, a
// clock the test moves (or that runs on its own), and a private home: HOME, XDG_DATA_HOME,
// XDG_CONFIG_HOME and the current directory point into a temporary directory while a test runs.
#pragma once

#include "launcher/core/download_slot.h"
#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_core.h"
#include "launcher/core/launcher_state.h"
#include "launcher/core/web_window_list.h"
#include "launcher/loader/loader_host.h"
#include "launcher/stages/stage_machine.h"
#include "support/http_test_server.h"
#include "support/test_support.h"
#include "ui/headless/headless_window_system.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VexelTest {

// Test text as an engine string.
inline Vexel::String WideString(const std::string& text)
{
    return Vexel::String(std::u16string_view(Wide(text)));
}

// A plain answer with this body.
inline HttpReply Answer(const std::string& body)
{
    HttpReply reply;
    reply.mBody = body;
    return reply;
}

class DutiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mState.mMainWindow = &mMainWindow;
        mState.mAppName = u"game";
        mState.mTitle = u"Game";
        mState.mPrompts[Vexel::_PROMPT_MESSAGES] = u"Messages";
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            mSavedEnvironment.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
        }
        std::filesystem::create_directories(Home());
        std::filesystem::create_directories(Work());
        ::setenv("HOME", Home().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (mDir.Path() / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (mDir.Path() / "config").c_str(), 1);
        mSavedDirectory = std::filesystem::current_path();
        std::filesystem::current_path(Work());
        Vexel::InstallCoreHooks(mContext);
    }
    void TearDown() override
    {
        Vexel::ResetSlot(Vexel::SharedDownloadSlot());
        Vexel::ResetSlot(Vexel::HallDownloadSlot());
        Vexel::SharedDownloadSlot().mKind = Vexel::_SLOT_NONE;
        Vexel::SharedDownloadSlot().mTargetFile.Clear();
        Vexel::HallDownloadSlot().mTargetFile.Clear();
        std::filesystem::current_path(mSavedDirectory);
        for (const auto& [name, value] : mSavedEnvironment) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        mOnTick = nullptr;
        // Pages a duty opened (the IM window of a server answer) go before the windows they need.
        Vexel::CloseAllWebWindows(mContext);
        mMainWindow.Destroy();
        Vexel::FrameWindow::sHooks = Vexel::FrameHooks();
    }

    Vexel::FrameWindow* MakeFrame(int index)
    {
        auto frame = std::make_unique<Vexel::FrameWindow>();
        EXPECT_TRUE(frame->Create(mWindows, index, Vexel::_FRAME_NORMAL, u"", 0, 0, 300, 200));
        mState.mFrames[index] = frame.get();
        mFrameRecords.push_back(std::move(frame));
        return mState.mFrames[index];
    }

    std::string Home() const { return (mDir.Path() / "home").string(); }
    std::string Work() const { return (mDir.Path() / "work").string(); }
    std::string DataHome() const { return (mDir.Path() / "data").string(); }
    std::string InstallDir() const { return DataHome() + "/vexel/game"; }

    int TraceCount(const std::string& text) const
    {
        const auto& lines = mLog.Trace();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    TempDir mDir;
    LogCapture mLog;
    // The clock: moved by the test, or by every read while mRunningClock is on.
    Vexel::_dword mNow = 1000;
    bool mRunningClock = false;
    // Runs at every clock read while set: what the user does while a loop waits.
    std::function<void()> mOnTick;
    Vexel::HeadlessWindowSystem mWindows{[this] {
        if (mOnTick) {
            auto action = std::move(mOnTick);
            action();
            if (!mOnTick)
                mOnTick = std::move(action);
        }
        return mRunningClock ? ++mNow : mNow;
    }};
    Vexel::LauncherState mState;
    Vexel::LauncherCore mCore{mWindows};
    Vexel::LoaderHost mLoader{mWindows};
    Vexel::LauncherContext mContext{mState, mCore, mWindows, mLoader};
    Vexel::MainWindow mMainWindow;
    std::vector<std::unique_ptr<Vexel::FrameWindow>> mFrameRecords;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> mSavedEnvironment;
    std::filesystem::path mSavedDirectory;
};

} // namespace VexelTest
