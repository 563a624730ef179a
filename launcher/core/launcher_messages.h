// The launcher's own window messages: what pages, the script (`sendMsg`) and the tray send to the
// main window and the frame windows. The numbers are stored in scripts and pages, so they keep
// their historical values.
#pragma once

#include "common/array.h"
#include "common/variable.h"
#include "ui/window_system/window_message.h"

namespace Vexel {

// A page command (`_WM_INVOKE`): wparam a const char16_t* command text (0 counts as ""), lparam
// an InvokeArguments* or 0. A command that answers ("openvideo") replaces the arguments with its
// result.
inline constexpr _dword _MSG_INVOKE = 1086;
using InvokeArguments = Array<Variable>;

inline constexpr _dword _MSG_CLOSE_NOTICE = 1092;      // a page asks the launcher to close
inline constexpr _dword _MSG_CS = _MSG_USER + 100;     // change server: wparam frame, lparam combo box id
inline constexpr _dword _MSG_LOGOFF = _MSG_USER + 101;
inline constexpr _dword _MSG_SETBOSS = _MSG_USER + 102;   // wparam frame, lparam hot-key box id
inline constexpr _dword _MSG_CONFIRM = _MSG_USER + 103;   // wparam frame
inline constexpr _dword _MSG_CLOSEFRM = _MSG_USER + 104;  // wparam frame
inline constexpr _dword _MSG_SETUPPLUGIN = _MSG_USER + 105;
inline constexpr _dword _MSG_GAME_SERVER_NAME = 1225;  // wparam a const char16_t* name or 0
inline constexpr _dword _MSG_PLATFORM_EVENT = 1281;

} // namespace Vexel
