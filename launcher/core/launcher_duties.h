// The launcher's duties that live outside start-up and the stage machine: the start-up self-check,
// browser plug-ins and the hall, self-update, cache cleaning and preload packs, server information,
// the game loader, the IM and video windows and the game-platform client. Start-up and the stages
// reach each of them through this one header, so a duty lands without touching their order.
//
// Until a duty is built its function does the least that keeps the launcher going: it reports
// "nothing to do" (a plug-in is present, no update, no loader, no answer) and writes no file.
#pragma once

#include "common/string.h"
#include "ui/window_system/window_message.h"
#include "ui/window_system/window_system.h"

namespace Vexel {

// The program's check of itself at start-up; false ends start-up with exit code 1.
bool StartupSelfCheck();

// Browser plug-ins and the game hall.
bool NpapiPluginPresent();
bool ActiveXPluginPresent();
void InstallNpapiPlugin();
void InstallActiveXPlugin();
// The plug-in installer's download from pluginURL into "vexelsetup.exe".
void StartInstallerDownload();
// MSG_SETUPPLUGIN: starts the installer (or this program with "/regserver") elevated; true when
// it started.
bool RunPluginSetup();
void StartHallDownload();
// True once, when the hall installer has been downloaded.
bool PollHallDownload();

// Self-update and the hand-over between program copies (start-up, by fileOp). Each may set
// exitState to _EXIT_HANDOVER.
void CheckForUpdate();
void CopyOverOld(StringPtr path);
void DeleteCopy(StringPtr path);
// Stops the running download of the shared download slot (main-loop reset).
void StopDownloadSlot();

// The game cache.
void CleanCache();
bool InstallPreloadPack(StringPtr path);

// Server information: the request after the game's parameters were taken, and its poll in the
// game-time idle step.
void RequestServerInfo(StringPtr pageURL);
void PollServerInfo();

// The game loader.
void SetLoaderSource(StringPtr url, StringPtr digest);
void ChooseDataDirectory(StringPtr name, int sizeMiB, bool useCurrentPath);
void AddLoaderParameter(StringPtr key, StringPtr text);
// The game host window's onCreate and refresh: true when the loader is ready to load.
bool InitialiseLoader(WindowHandle hostWindow);
// True when the loader file was written (the idle step loads it then).
bool PollLoaderDownload();
bool VerifyAndLoadLoader();
bool LoaderLoaded();
// The update-and-draw step, once per idle call.
void LoaderStep();
// Milliseconds until the loader host wants its next step (the game's next frame).
_dword UntilLoaderStep();
// The game's answer to a window message; 0 when no loader runs.
std::intptr_t ForwardToLoader(const WindowMessage& message);
void UnloadLoader();
// The game host window's procedure: it paints the loading screen.
IWindowProcedure* LoaderHostProcedure();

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
