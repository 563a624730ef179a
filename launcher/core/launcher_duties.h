// The launcher's duties that live outside start-up and the stage machine: the start-up self-check,
// browser plug-ins and the hall, self-update, cache cleaning and preload packs, server information,
// the game loader, the IM and video windows and the game-platform client. Start-up and the stages
// reach each of them through this one header, so a duty lands without touching their order. A duty
// that needs the launcher's records is given the context start-up made.
#pragma once

#include "common/string.h"
#include "ui/window_system/window_message.h"
#include "ui/window_system/window_system.h"

namespace Vexel {

struct LauncherContext;

// The program's check of itself at start-up; false ends start-up with exit code 1.
bool StartupSelfCheck();

// Browser plug-ins and the game hall.
bool NpapiPluginPresent();
bool ActiveXPluginPresent();
void InstallNpapiPlugin();
void InstallActiveXPlugin();
// The plug-in installer's download from pluginURL into "vexelsetup.exe".
void StartInstallerDownload(LauncherContext& context);
// MSG_SETUPPLUGIN: runs the checked installer (or this program with "/regserver") as the player
// and waits for it; true when it ended with exit status 0.
bool RunPluginSetup(LauncherContext& context);
void StartHallDownload(LauncherContext& context);
// True once, when the hall installer has been downloaded and passed the trust check.
bool PollHallDownload();
// Starts the hall installer from the checked bytes with the arguments; true when it started.
bool StartHall(StringPtr arguments);

// Self-update and the hand-over between program copies (start-up, by fileOp). Each may set
// exitState to ExitState::_HANDOVER.
void CheckForUpdate(LauncherContext& context);
void CopyOverOld(LauncherContext& context, StringPtr path);
void DeleteCopy(LauncherContext& context, StringPtr path);
// Stops the running download of the shared download slot (main-loop reset).
void StopDownloadSlot();

// The game cache.
void CleanCache(LauncherContext& context);
bool InstallPreloadPack(LauncherContext& context, StringPtr path);

// Server information: the request after the game's parameters were taken, and its poll in the
// game-time idle step.
void RequestServerInfo(LauncherContext& context, StringPtr pageURL);
void PollServerInfo(LauncherContext& context);

// The game loader.
void SetLoaderSource(LauncherContext& context, StringPtr url, StringPtr digest);
void ChooseDataDirectory(LauncherContext& context, StringPtr name, int sizeMiB, bool useCurrentPath);
void AddLoaderParameter(LauncherContext& context, StringPtr key, StringPtr text);
// The game host window's onCreate and refresh: true when the loader is ready to load.
bool InitialiseLoader(LauncherContext& context, WindowHandle hostWindow);
// True when the loader file was written (the idle step loads it then).
bool PollLoaderDownload(LauncherContext& context);
bool VerifyAndLoadLoader(LauncherContext& context);
bool LoaderLoaded(LauncherContext& context);
// The update-and-draw step, once per idle call.
void LoaderStep(LauncherContext& context);
// Milliseconds until the loader host wants its next step (the game's next frame).
_dword UntilLoaderStep(LauncherContext& context);
// The game's answer to a window message; 0 when no loader runs.
std::intptr_t ForwardToLoader(LauncherContext& context, const WindowMessage& message);
void UnloadLoader(LauncherContext& context);
// The game host window's procedure: it paints the loading screen.
IWindowProcedure* LoaderHostProcedure(LauncherContext& context);

// IM and video pop-up windows.
void ToggleIMWindow(StringPtr url, StringPtr title);
// Shows or hides the IM window; with recreate (the server information's IM address) it is made
// anew, loaded and kept hidden until the user opens it.
void OpenIMWindow(StringPtr url, StringPtr title, bool recreate);
bool OpenVideoWindow(int x, int y, int width, int height, StringPtr title, StringPtr url);
// The main window's activation: the video window stays above it only while it is active.
void SetVideoTopmost(bool active);
// The main window moved: the video window keeps its place relative to it.
void FollowMainWindow();
void CloseIMAndVideoWindows();

// The game-platform client.
bool CreatePlatformClient(StringPtr arguments);
// Message 1281: wparam a PlatformEventRecord*; true when the event was sent.
bool HandlePlatformEvent(const WindowMessage& message);

} // namespace Vexel
