// The stage machine's own functions that its files share: the page hooks, the questions, the
// message and command handlers and the little lookups they all use. Only the stage machine's files
// include this; everyone else goes through stage_machine.h.
#pragma once

#include "common/array.h"
#include "common/string.h"
#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_core.h"
#include "launcher/core/launcher_messages.h"
#include "launcher/core/launcher_state.h"
#include "ui/window_system/window_message.h"

namespace Vexel {

class FrameWindow;
class ScriptObject;
class WebWindow;

// The loader source prefix for a file on this machine: the loader reads the path after it.
inline constexpr const char16_t* _LOCAL_LOADER_SOURCE = u"local:\\\\";

// The lookups every file needs: the context start-up handed to InstallCoreHooks, and its parts.
LauncherContext& Context();
LauncherState& State();
LauncherCore& Core();
IWindowSystem& Windows();
// Frame window index (0-6) when it has a window; null otherwise.
FrameWindow* Frame(std::uintptr_t index);
// The main window's handle; 0 before it was made.
WindowHandle MainHandle();
bool IsShown(WindowHandle window);
void ShowWindow(WindowHandle window);
void HideWindow(WindowHandle window);
// Centres the window over the main window, or over the screen while there is none.
void CentreOverMainWindow(WindowHandle window);
// A frame that asks the player something: owned by the main window, so that every window manager
// keeps it above that window (the frames are made before it), shown and given the keyboard.
void ShowOverMainWindow(WindowHandle window);
// The keyboard to the window, where the launcher moves it of its own accord (a page or the game
// shown): a frame that has it to ask the player something keeps it.
void FocusUnlessAsking(WindowHandle window);
// True when the URL starts with one of the prefixes (case-sensitive).
bool StartsWithAny(StringPtr url, const Array<String>& prefixes);

// Main window creation, once; true when the window exists.
bool CreateMainWindowOnce();
// The loader stage: main window up, the loader's source, data directory and parameters set.
void RunLoaderStage();
// The game-time idle step.
bool GameIdleStep(_dword elapsed);

// Page hooks and the parameter poll (page_hooks.cpp).
void InstallPageHooks(WebWindow& page);
void OnPageNavigate(WebWindow& page);
void OnPageLoad(WebWindow& page);
void OnPageReset(WebWindow& page);
bool ParameterPoll(_dword elapsed);
// Switch location (switch_location.cpp).
void SwitchLocation(StringPtr url, bool restart);

// Questions and the confirm window (user_questions.cpp).
bool QuitQuestion(WindowHandle owner, StringPtr exitURL);
// Confirm window display for frames 2 and 3; toggle hides a visible frame instead.
void ShowConfirmWindow(std::uintptr_t frameIndex, StringPtr text, int action, bool toggle);
void ConfirmOK(std::uintptr_t frameIndex);

// The boss key (boss_key_toggle.cpp).
void ToggleBossKey(bool trayChange);
void StoreBossKeySettings(std::uintptr_t frameIndex, std::intptr_t controlId);
// Registers the stored boss key (when enabled) for the main window; false when another program
// holds it: the boss-key frame then comes up saying so, for the player to choose another.
bool ApplyBossKey();
// Brings the boss-key frame up while the key is held by another program and the main window shows.
void TellBossKeyTaken();

// Change server (change_server.cpp).
void ChangeServer(std::uintptr_t frameIndex, std::intptr_t controlId);

// Commands (core_commands.cpp).
void OnCoreCommand(int id, const char16_t* caption, const char16_t* url);
void Refresh();

// Messages (core_messages.cpp, frame_messages.cpp).
// The main window's and the game host's messages; result is the answer the sender gets.
bool OnMainMessage(const WindowMessage& message, std::intptr_t& result);
bool OnFrameMessage(const WindowMessage& message, FrameWindow& frame);
void OnFrameButton(int action, ScriptObject* button, FrameWindow& frame);
void ResizePages();

} // namespace Vexel
