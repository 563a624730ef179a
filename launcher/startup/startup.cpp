#include "launcher/startup/startup.h"

#include "common/engine_globals.h"
#include "common/log.h"
#include "common/log_url.h"
#include "common/packing.h"
#include "common/string_formatter.h"
#include "common/variable.h"
#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_core.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/core/launcher_state.h"
#include "launcher/core/web_window_list.h"
#include "launcher/install/install_files.h"
#include "launcher/loader/loader_host.h"
#include "launcher/script_api/script_api_launcher.h"
#include "launcher/stages/stage_machine.h"
#include "launcher/startup/boss_key_settings.h"
#include "launcher/startup/browser_data.h"
#include "launcher/startup/install_dir.h"
#include "launcher/startup/log_route.h"
#include "launcher/startup/page_settings.h"
#include "launcher/startup/single_instance.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/module_resource.h"
#include "platform/shortcut.h"
#include "platform/system_info.h"
#include "script/lua_script_manager.h"
#include "script/script_manager.h"
#include "script/trace_print.h"
#include "ui/paint/image_loader.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"
#include "ui/skin/web_window.h"
#include "ui/window_system/message_loop.h"

#include <memory>

namespace Vexel {

namespace {

// The launcher window's place before the script sizes it.
constexpr int _LAUNCHER_WIDTH = 800;
constexpr int _LAUNCHER_HEIGHT = 600;
// The core's own controls carry id 0.
constexpr int _PROGRESS_BAR = 0;

// The records start-up creates, freed at shutdown in reverse order.
struct StartupRecords {
    explicit StartupRecords(IWindowSystem& windows) : mCore(windows), mLoader(windows) {}

    LauncherState mState;
    LauncherCore mCore;
    LoaderHost mLoader;
    LauncherContext mContext{mState, mCore, mCore.mWindows, mLoader};
    MainWindow mMainWindow;
    std::unique_ptr<LuaScriptManager> mScripts;  // when start-up made the script engine
};

// Runs a script from the program's resources, else from the current directory; its failure is
// reported by the script engine and start-up goes on.
void RunLauncherScript(IScriptManager& scripts, ResourceLookup lookup, StringPtr resourceName, StringPtr fileName,
                       bool unpack)
{
    ByteBuffer buffer;
    if (!lookup(resourceName, buffer) && !(FileExists(fileName) && ReadFileToBuffer(buffer, fileName)))
        return;
    if (unpack && !UnpackBuffer(buffer)) {
        TraceLog(u"[MC] The packed script %ls cannot be unpacked", fileName.Text());
        return;
    }
    buffer.SetName(fileName);
    scripts.DoBuffer(buffer, _RESULT_DISCARD);
}

void CreateScriptEngine(StartupRecords& records)
{
    auto* scripts = static_cast<LuaScriptManager*>(Globals().mScriptManager);
    if (scripts == _null) {
        records.mScripts = std::make_unique<LuaScriptManager>();
        scripts = records.mScripts.get();
        TraceLog(u"[KL] Lua ScriptManager Created");
    }
    PrepareLauncherScripts(*scripts, records.mContext, LauncherApiMode::_RUN, LauncherScriptLimits());
}

void ShowStartupProgress(IWindowSystem& windows, LauncherState& state)
{
    FrameWindow* progress = state.mFrames[_FRAME_PROGRESS];
    if (progress == _null)
        return;
    windows.Show(progress->mWindow, ShowCommand::_SHOW);
    if (state.mFileOp == FileOperation::_COPY)
        progress->SetProgress(_PROGRESS_BAR, 0.95f);
    else if (state.mFileOp == FileOperation::_DELETE)
        progress->SetProgress(_PROGRESS_BAR, 0.99f);
    windows.Update(progress->mWindow);
}

void FinishStartupProgress(IWindowSystem& windows, LauncherState& state)
{
    FrameWindow* progress = state.mFrames[_FRAME_PROGRESS];
    if (progress == _null)
        return;
    // Drawn full for the moment it still shows; no wait, the login window comes at once.
    progress->SetProgress(_PROGRESS_BAR, 1.0f);
    windows.Update(progress->mWindow);
    // The record goes with its window, so a script can make frame 6 again later.
    ReleaseLauncherFrame(state, _FRAME_PROGRESS);
}

void RunFileOperation(LauncherContext& context)
{
    const LauncherState& state = context.mState;
    switch (state.mFileOp) {
    case FileOperation::_NONE: CheckForUpdate(context); break;
    case FileOperation::_COPY: CopyOverOld(context, state.mFileOpPath); break;
    case FileOperation::_DELETE: DeleteCopy(context, state.mFileOpPath); break;
    default: break;
    }
}


// The launcher-window face is prepared before the first stage: its icon and title.
void PrepareLauncherWindow(LauncherContext& context)
{
    IWindowSystem& windows = context.mWindows;
    LauncherState& state = context.mState;
    LauncherCore& core = context.mCore;
    if (state.mMcType != McType::_LAUNCHER_PAGE)
        return;
    if (core.mLauncherWindow != _null) {
        windows.SetIcon(core.mLauncherWindow->mWindow, LoadResourceImage(_PROGRAM_ICON));
        windows.SetTitle(core.mLauncherWindow->mWindow, state.mTitle);
    }
    if (!state.mHallURL.IsEmpty())
        StartHallDownload(context);
}

// Once no duty can end start-up any more (update and hand-over done), the login window goes up
// and its page is asked for, before the duties left: the browser's first load holds this thread
// while it starts its processes, so the skin is drawn first, and the page loads while the rest run.
void ShowLauncherPage(LauncherContext& context)
{
    LauncherCore& core = context.mCore;
    if (context.mState.mMcType != McType::_LAUNCHER_PAGE)
        return;
    if (core.mLauncherWindow != _null && core.mLauncherWindow->mWindow != 0) {
        context.mWindows.Show(core.mLauncherWindow->mWindow, ShowCommand::_SHOW);
        context.mWindows.Update(core.mLauncherWindow->mWindow);
    }
    if (WebWindow* page = FindWebWindow(context, _MAIN_WEB_WINDOW_ID)) {
        TraceLog(u"[MC] Login page requested: %ls", LogURL(context.mState.mPageURL).Text());
        context.mWindows.Navigate(page->mWindow, context.mState.mPageURL);
    }
}

void Shutdown(LauncherContext& context)
{
    IWindowSystem& windows = context.mWindows;
    LauncherState& state = context.mState;
    LauncherCore& core = context.mCore;
    MainWindow& main = *state.mMainWindow;
    if (main.mWindow != 0) {
        windows.RemoveTrayIcon(main.mWindow);
        windows.UnregisterHotKey(main.mWindow, 0);
        main.Destroy();
    }
    if (core.mGamePage != _null) {
        RemoveWebWindow(context, core.mGamePage);
        core.mGamePage = _null;
    }
    CloseAllWebWindows(context);
    core.mPopupPage = _null;
    FrameWindow* plugin = state.mFrames[_FRAME_PLUGIN];
    if ((!NpapiPluginPresent() || !ActiveXPluginPresent()) && core.mExitState == ExitState::_QUIT && plugin != _null &&
        plugin->mWindow != 0 && core.mLauncherWindow != _null) {
        windows.Show(plugin->mWindow, ShowCommand::_SHOW);
        RunMessageLoop(windows, core.mLauncherWindow->mWindow, _null, false);
    }
    if (core.mLauncherWindow != _null)
        core.mLauncherWindow->Destroy();
    CloseIMAndVideoWindows();
}

} // namespace

ScriptLimits LauncherScriptLimits()
{
    ScriptLimits limits;
    limits.mMemory = ScriptLimits::_DEFAULT_MEMORY;
    limits.mNesting = ScriptLimits::_DEFAULT_NESTING;
    return limits;
}

void PrepareLauncherScripts(LuaScriptManager& scripts, LauncherContext& context, LauncherApiMode mode,
                            const ScriptLimits& limits)
{
    RegisterLauncherScriptApi(scripts, context, mode);
    RegisterTracePrintFunctions(scripts);
    scripts.SetLimits(limits);
}

void CreateLauncherWindow(IWindowSystem& windows, LauncherState& state, LauncherCore& core)
{
    auto* launcherWindow = new FrameWindow;
    state.mFrames[_FRAME_LAUNCHER] = launcherWindow;
    core.mLauncherWindow = launcherWindow;
    if (!launcherWindow->Create(windows, _FRAME_LAUNCHER, _FRAME_LAYERED, state.mTitle, 0, 0, _LAUNCHER_WIDTH,
                                _LAUNCHER_HEIGHT))
        TraceLog(u"[MC] Cannot create the launcher window");
}

bool LoadProgramResource(StringPtr name, ByteBuffer& buffer)
{
    return LoadModuleResource(_null, name, buffer);
}

int RunLauncher(IWindowSystem& windows, const StartupOptions& options)
{
    StartupRecords records(windows);
    LauncherState& state = records.mState;
    LauncherCore& core = records.mCore;
    if (options.mStop != _null)
        *options.mStop = [&core, &windows] {
            core.mExitState = ExitState::_QUIT;
            windows.PostQuit(0);
        };

    state.mCmd = options.mCommandLine;
    state.mExeName = StringFormatter::GetFileName(GetModulePath(), true);
    core.mStartDirectory = CurrentDirectory();

    if (!NpapiPluginPresent())
        InstallNpapiPlugin();
    if (!ActiveXPluginPresent())
        InstallActiveXPlugin();

    state.mMainWindow = &records.mMainWindow;
    CreateScriptEngine(records);
    IScriptManager& scripts = *Globals().mScriptManager;

    SetEnvironmentHex(u"[MICRO-CLIENT]", 1);
    SetEnvironmentHex(u"[VEXEL-3D]", 0);

    CreateLauncherWindow(windows, state, core);

    InstallCoreHooks(records.mContext);

    RunLauncherScript(scripts, options.mLoadResource, u"config.lua", u"config.lua", false);
    RunLauncherScript(scripts, options.mLoadResource, u"LAUNCHER.LUA", u"launcher.lua", true);
    // The script named the launcher (appName): its pages keep their data in its folders.
    windows.SetPageStorage(BrowserDataDirectory(state.mAppName), BrowserCookieFile(state.mAppName),
                           BrowserCacheDirectory(state.mAppName));
    ApplyPageSettings(windows, state, *state.mMainWindow);

    int exitCode = _EXIT_CODE_OK;
    // A hand-over start (a file operation) runs while its predecessor ends: it claims the name
    // once that operation is done.
    bool handOverStart = state.mFileOp != FileOperation::_NONE;
    if (state.mAborted || !StartupSelfCheck()) {
        TraceLog(u"[MC] Start-up aborted");
        exitCode = _EXIT_CODE_ABORTED;
    } else if (!handOverStart && !ClaimLauncherInstance(records.mContext, false)) {
        // The running launcher took the command line.
    } else {
        ShowStartupProgress(windows, state);
        if (state.mAppAutoStart && !SetRunAtStartup(GetModulePath(), state.mTitle))
            TraceLog(u"[MC] Cannot register the launcher to start at log-on");
        EnterWorkingDirectory(state);
        if (!handOverStart)
            StartInstalledCopy(state);
        RouteLogs();
        ApplyPageCompositing(windows);
        RunFileOperation(records.mContext);
        if (core.mExitState == ExitState::_RUNNING && handOverStart && !ClaimLauncherInstance(records.mContext, true))
            core.mExitState = ExitState::_QUIT;
        if (core.mExitState == ExitState::_RUNNING) {
            PrepareLauncherWindow(records.mContext);
            FinishStartupProgress(windows, state);
            ShowLauncherPage(records.mContext);
            CopyLauncherIntoInstallDir(state);
            ReadBossKeySettings(state);
        }
        while (core.mExitState == ExitState::_RUNNING) {
            RunStage();
            ResetStage();
        }
        Shutdown(records.mContext);
    }

    // Pages an aborted start-up made go too; the frame records take their script buttons with
    // them, so they go before the script engine.
    CloseAllWebWindows(records.mContext);
    ReleaseLauncherFrames(state);
    core.mLauncherWindow = _null;
    records.mScripts.reset();
    records.mMainWindow.Destroy();
    CloseLogRoute();
    if (options.mStop != _null)
        *options.mStop = nullptr;
    return exitCode;
}

} // namespace Vexel
