// A launcher state with its main window record, the launcher core on a headless window system with
// the launcher window (frame 0) as start-up makes it, the core's hooks, and a script manager
// carrying the launcher classes, all on one launcher context.
#pragma once

#include "common/variable.h"
#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_core.h"
#include "launcher/core/launcher_state.h"
#include "launcher/core/web_window_list.h"
#include "launcher/loader/loader_host.h"
#include "launcher/script_api/script_api_launcher.h"
#include "launcher/stages/stage_machine.h"
#include "script/lua_script_manager.h"
#include "support/test_support.h"
#include "ui/headless/headless_window_system.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace VexelTest {

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mState.mMainWindow = &mMainWindow;
        auto launcherWindow = std::make_unique<Vexel::FrameWindow>();
        ASSERT_TRUE(launcherWindow->Create(mWindows, Vexel::_FRAME_LAUNCHER, Vexel::_FRAME_LAYERED, u"", 0, 0, 800, 600));
        mState.mFrames[Vexel::_FRAME_LAUNCHER] = launcherWindow.release();
        mCore.mLauncherWindow = mState.mFrames[Vexel::_FRAME_LAUNCHER];
        mManager = std::make_unique<Vexel::LuaScriptManager>();
        mManager->RegisterPrintFunctions();
        Vexel::RegisterLauncherScriptApi(*mManager, mContext);
        Vexel::InstallCoreHooks(mContext);
    }
    void TearDown() override
    {
        Vexel::CloseAllWebWindows(mContext);
        Vexel::ReleaseLauncherFrames(mState);
        mManager.reset();
        Vexel::FrameWindow::sHooks = Vexel::FrameHooks();
    }

    Vexel::Variable Run(const std::string& code)
    {
        return mManager->DoString(Wide(code).c_str(), u"test.lua", Vexel::_RESULT_CONVERT);
    }
    std::string RunText(const std::string& code) { return Narrow(Run(code).GetText().View()); }
    double RunNumber(const std::string& code) { return Run(code).GetDouble(); }
    std::string LastError() const { return Narrow(mManager->GetLastError().View()); }
    static std::string Text(const Vexel::String& text) { return Narrow(text.View()); }

    // The window system goes last: the window records destroy their windows through it.
    Vexel::HeadlessWindowSystem mWindows;
    Vexel::LauncherState mState;
    Vexel::MainWindow mMainWindow;
    Vexel::LauncherCore mCore{mWindows};
    Vexel::LoaderHost mLoader{mWindows};
    Vexel::LauncherContext mContext{mState, mCore, mWindows, mLoader};
    std::unique_ptr<Vexel::LuaScriptManager> mManager;
};

} // namespace VexelTest
