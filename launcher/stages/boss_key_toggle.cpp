// The boss key: hiding everything and bringing it back, and storing the key the user chose.
#include "launcher/stages/stage_actions.h"
#include "launcher/startup/boss_key_settings.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/web_window.h"
#include "ui/window_system/boss_key.h"

namespace Vexel {

namespace {

constexpr _dword _HOTKEY_MODIFIERS = 0xFF00;

// IM and video windows remember whether they were up, so that they come back as they were.
void HidePopup(WebWindow* popup)
{
    if (popup == _null)
        return;
    popup->mWasVisible = IsShown(popup->mWindow);
    popup->HidePage();
}

void RestorePopup(WebWindow* popup)
{
    if (popup != _null && popup->mWasVisible)
        popup->ShowPage(true);
}

} // namespace

void ToggleBossKey(bool trayChange)
{
    LauncherCore& core = Core();
    IWindowSystem& windows = Windows();
    FrameWindow* launcher = core.mLauncherWindow;
    WindowHandle main = MainHandle();
    if ((launcher != _null && IsShown(launcher->mWindow)) || main == 0)
        return;
    if (IsShown(main)) {
        if (trayChange)
            windows.RemoveTrayIcon(main);
        HideWindow(main);
        HidePopup(core.mImWindow);
        HidePopup(core.mVideoWindow);
        for (int i = _FRAME_SERVER; i < _FRAME_COUNT; i++)
            if (FrameWindow* frame = Frame(i))
                HideWindow(frame->mWindow);
        return;
    }
    if (trayChange)
        windows.AddTrayIcon(main, State().mTitle);
    ShowWindow(main);
    if (windows.Placement(main) == WindowPlacement::_MINIMISED)
        windows.Show(main, ShowCommand::_RESTORE);
    RestorePopup(core.mImWindow);
    RestorePopup(core.mVideoWindow);
}

void StoreBossKeySettings(std::uintptr_t frameIndex, std::intptr_t controlId)
{
    FrameWindow* frame = Frame(frameIndex);
    if (frame == _null)
        return;
    LauncherState& state = State();
    FrameHotKeyBox* box = frame->FindHotKeyBox(int(controlId));
    FrameCheckBox* check = frame->FindCheckBox(int(controlId));
    _dword key = box != _null ? box->mKey : 0;
    bool enabled = check != _null && check->mChecked;
    bool hasModifier = (key & _HOTKEY_MODIFIERS) != 0;
    if (!hasModifier && enabled) {
        // A key without modifier would swallow that key everywhere: refused, the old one stays.
        if (Frame(_FRAME_CONFIRM) == _null)
            Windows().Ask(frame->mWindow, state.mPrompts[_PROMPT_BOSS_KEY], state.mTitle, QuestionButtons::_OK_CANCEL,
                          QuestionIcon::_NONE);
        else
            ShowConfirmWindow(_FRAME_CONFIRM, state.mPrompts[_PROMPT_BOSS_KEY], _CONFIRM_NONE, false);
        return;
    }
    state.mBossKey = hasModifier ? int(key) : 0;
    state.mBossKeyEnabled = enabled;
    SetBossHotKey(Windows(), MainHandle(), enabled ? _dword(state.mBossKey) : 0);
    WriteBossKeySettings(state);
    HideWindow(frame->mWindow);
}

} // namespace Vexel
