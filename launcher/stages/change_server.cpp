// Change server: the user picks a server in the change-server window's list.
#include "common/log.h"
#include "launcher/stages/stage_actions.h"
#include "ui/skin/frame_window.h"

namespace Vexel {

namespace {

constexpr int _SERVER_NAME_LABEL = 0;

// Gives SwitchLocation the address first and posts the quit last. The name stored here is what the
// next pick is compared with. The index must already be checked against both lists.
void SwitchServer(_dword index, FrameWindow& frame)
{
    ServerInfo& info = Core().mServerInfo;
    SwitchLocation(info.mServerURLs[index], true);
    info.mServerName = info.mServerNames[index];
    frame.SetLabelText(_SERVER_NAME_LABEL, info.mServerName);
    Windows().PostQuit(0);
}

} // namespace

void ChangeServer(std::uintptr_t frameIndex, std::intptr_t controlId)
{
    FrameWindow* frame = Frame(frameIndex);
    FrameComboBox* list = frame != _null ? frame->FindComboBox(int(controlId)) : _null;
    if (list == _null || list->mSelection < 0)
        return;
    ServerInfo& info = Core().mServerInfo;
    _dword index = _dword(list->mSelection);
    // Names and addresses are separate arrays, so the index must fit both: with 3 addresses and 2
    // names, selection 2 passes the first test and is refused by the second.
    if (index >= info.mServerURLs.Length() || index >= info.mServerNames.Length())
        return;
    LauncherState& state = State();
    TraceLog(u"[MC] Change server to %ls", info.mServerNames[index].Text());
    if (info.mServerNames[index] != info.mServerName) {
        SwitchServer(index, *frame);
        return;
    }
    // With a confirm frame no answer is awaited here: the frame gets _CONFIRM_REFRESH as its
    // action and this call returns without switching.
    if (Frame(_FRAME_CONFIRM) != _null) {
        ShowConfirmWindow(_FRAME_CONFIRM, state.mPrompts[_PROMPT_SAME_SERVER], _CONFIRM_REFRESH, false);
        return;
    }
    QuestionAnswer answer = Windows().Ask(MainHandle(), state.mPrompts[_PROMPT_SAME_SERVER], state.mTitle, QuestionButtons::_YES_NO,
                                          QuestionIcon::_QUESTION);
    if (answer == QuestionAnswer::_YES)
        SwitchServer(index, *frame);
}

} // namespace Vexel
