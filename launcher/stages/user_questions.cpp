// The questions the launcher asks: quit, clean the cache, and the confirm window that stands in
// for question boxes when the script made one.
#include "launcher/stages/stage_machine.h"

#include "launcher/core/launcher_duties.h"
#include "launcher/stages/stage_actions.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/web_window.h"

namespace Vexel {

namespace {

// The hot-key box shows Control alone when no key is set, so the user sees what to add a key to.
constexpr _dword _EMPTY_HOT_KEY = _HOTKEY_CONTROL;
// The controls of the confirm and boss-key windows.
constexpr int _CONFIRM_CAPTION_LABEL = 0;
constexpr int _CONFIRM_TEXT_LABEL = 1;
constexpr int _BOSS_KEY_CONTROL = 0;

} // namespace

bool QuitQuestion(WindowHandle owner, StringPtr exitURL)
{
    LauncherCore& core = Core();
    LauncherState& state = State();
    if (core.mExitState == ExitState::_QUIT || core.mExitState == ExitState::_HANDOVER)
        return true;
    if (core.mExitState == ExitState::_ASKING)
        return false;
    if (!exitURL.IsEmpty()) {
        SwitchLocation(exitURL, false);
        return true;
    }
    if (Frame(_FRAME_CONFIRM) != _null) {
        ShowConfirmWindow(_FRAME_CONFIRM, state.mPrompts[_PROMPT_QUIT], _CONFIRM_QUIT, false);
        return false;
    }
    core.mExitState = ExitState::_ASKING;
    QuestionAnswer answer = Windows().Ask(owner, state.mPrompts[_PROMPT_QUIT], state.mTitle,
                                          QuestionButtons::_YES_NO, QuestionIcon::_QUESTION);
    // A box that cannot be shown must not keep the user from quitting.
    if (answer == QuestionAnswer::_YES || answer == QuestionAnswer::_FAILED) {
        core.mExitState = ExitState::_QUIT;
        return true;
    }
    core.mExitState = ExitState::_RUNNING;
    return false;
}

void ShowConfirmWindow(std::uintptr_t frameIndex, StringPtr text, int action, bool toggle)
{
    FrameWindow* frame = Frame(frameIndex);
    if (frame == _null)
        return;
    LauncherState& state = State();
    if (toggle && IsShown(frame->mWindow)) {
        HideWindow(frame->mWindow);
        return;
    }
    CentreOverMainWindow(frame->mWindow);
    if (frameIndex == _FRAME_CONFIRM) {
        if (action != state.mPendingConfirm)
            HideWindow(frame->mWindow);
        state.mPendingConfirm = action;
        frame->SetLabelText(_CONFIRM_CAPTION_LABEL, u"");
        frame->SetLabelText(_CONFIRM_TEXT_LABEL, text);
    } else if (frameIndex == _FRAME_BOSS_KEY) {
        if (FrameCheckBox* check = frame->FindCheckBox(_BOSS_KEY_CONTROL))
            check->mChecked = state.mBossKeyEnabled;
        if (FrameHotKeyBox* box = frame->FindHotKeyBox(_BOSS_KEY_CONTROL))
            box->mKey = state.mBossKey != 0 ? _dword(state.mBossKey) : _EMPTY_HOT_KEY;
    }
    ShowOverMainWindow(frame->mWindow);
}

void ConfirmOK(std::uintptr_t frameIndex)
{
    if (FrameWindow* frame = Frame(frameIndex))
        HideWindow(frame->mWindow);
    LauncherState& state = State();
    // Cleared before acting, so that an action that asks again keeps its own question.
    int action = state.mPendingConfirm;
    state.mPendingConfirm = _CONFIRM_NONE;
    switch (action) {
    case _CONFIRM_QUIT:
        Core().mExitState = ExitState::_QUIT;
        Windows().PostQuit(0);
        break;
    case _CONFIRM_CLEAN_CACHE: CleanCache(Context()); break;
    case _CONFIRM_REFRESH: Refresh(); break;
    default: break;
    }
}

void AskCleanCache(LauncherContext& context)
{
    LauncherState& state = context.mState;
    if (Frame(_FRAME_CONFIRM) != _null) {
        ShowConfirmWindow(_FRAME_CONFIRM, state.mCleanText, _CONFIRM_CLEAN_CACHE, false);
        return;
    }
    if (state.mPendingConfirm == _CONFIRM_CLEAN_CACHE)
        return;
    state.mPendingConfirm = _CONFIRM_CLEAN_CACHE;
    FrameWindow* launcher = context.mCore.mLauncherWindow;
    WindowHandle owner = launcher != _null ? launcher->mWindow : 0;
    QuestionAnswer answer = context.mWindows.Ask(owner, state.mCleanText, state.mCleanCaption,
                                                 QuestionButtons::_YES_NO, QuestionIcon::_QUESTION);
    if (answer == QuestionAnswer::_YES)
        CleanCache(context);
    state.mPendingConfirm = _CONFIRM_NONE;
}

} // namespace Vexel
