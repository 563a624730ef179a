// The boss key: hiding everything and bringing it back, and storing the key the user chose.
#include "common/log.h"
#include "launcher/stages/stage_actions.h"
#include "launcher/startup/boss_key_settings.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/web_window.h"
#include "ui/window_system/boss_key.h"

namespace Vexel {

namespace {

constexpr _dword _HOTKEY_MODIFIERS = 0xFF00;
// The notice line the boss-key frame gets along its bottom edge, in a label of its own.
constexpr int _BOSS_KEY_NOTICE_LABEL = -1;
constexpr int _NOTICE_HEIGHT = 18;
constexpr int _NOTICE_MARGIN = 6;
constexpr int _NOTICE_SIZE = 12;
constexpr _dword _NOTICE_COLOR = 0xFF6A4D;

// Says the text in the boss-key frame ("" clears it).
void SetBossKeyNotice(FrameWindow& frame, StringPtr text)
{
    if (frame.FindLabel(_BOSS_KEY_NOTICE_LABEL) == _null) {
        if (text.IsEmpty())
            return;
        FrameLabel label;
        label.mId = _BOSS_KEY_NOTICE_LABEL;
        label.mRect = WindowRect{_NOTICE_MARGIN, frame.mHeight - _NOTICE_MARGIN - _NOTICE_HEIGHT,
                                 frame.mWidth - _NOTICE_MARGIN, frame.mHeight - _NOTICE_MARGIN};
        label.mColor = _NOTICE_COLOR;
        label.mSize = _NOTICE_SIZE;
        label.mAlign = _ALIGN_CENTRE;
        frame.mLabels.Append(label);
    }
    frame.SetLabelText(_BOSS_KEY_NOTICE_LABEL, text);
}

// IM and video windows remember whether they were up, so that they come back as they were.
void HidePopup(WebWindow* popup)
{
    if (popup == _null)
        return;
    popup->mWasVisible = IsShown(popup->mWindow);
    popup->HidePage();
}

// Back as they were, without taking the focus from where the player left it.
void RestorePopup(WebWindow* popup)
{
    if (popup != _null && popup->mWasVisible)
        popup->ShowPage(true, false);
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
        core.mFocusBeforeHiding = windows.FocusedWindow();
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
    // The focus goes back where the player left it (the game, a page or the IM window).
    WindowHandle focus = core.mFocusBeforeHiding;
    core.mFocusBeforeHiding = 0;
    windows.Focus(windows.IsWindow(focus) && windows.IsVisible(focus) ? focus : main);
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
    WriteBossKeySettings(state);
    // A key another program holds keeps the frame up, saying so, for the player to pick another.
    if (ApplyBossKey())
        HideWindow(frame->mWindow);
}

bool ApplyBossKey()
{
    LauncherState& state = State();
    _dword key = state.mBossKeyEnabled ? _dword(state.mBossKey) : 0;
    bool taken = !SetBossHotKey(Windows(), MainHandle(), key) && key != 0;
    FrameWindow* frame = Frame(_FRAME_BOSS_KEY);
    if (taken)
        TraceLog(u"[MC] Boss key 0x%x cannot be registered: another program holds it", key);
    Core().mBossKeyTaken = taken;
    if (frame != _null)
        SetBossKeyNotice(*frame, taken ? StringPtr(state.mBossKeyTakenText) : StringPtr());
    TellBossKeyTaken();
    return !taken;
}

void TellBossKeyTaken()
{
    FrameWindow* frame = Frame(_FRAME_BOSS_KEY);
    // Over the main window once it shows: a frame shown before would lie hidden under it.
    if (Core().mBossKeyTaken && frame != _null && IsShown(MainHandle()) && !IsShown(frame->mWindow))
        ShowConfirmWindow(_FRAME_BOSS_KEY, u"", _CONFIRM_NONE, false);
}

} // namespace Vexel
