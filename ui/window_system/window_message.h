// A window message and the message numbers the launcher uses.
//
// The numbers are the ones stored in scripts and pages and exchanged with the game loader, so they
// keep their historical values; the launcher's own messages start at _MSG_USER.
#pragma once

#include "common/types.h"

#include <cstdint>

namespace Vexel {

// 0 = no window. Handles are never reused within a process, so a stale handle names nothing.
using WindowHandle = _dword;

struct WindowMessage {
    WindowHandle mWindow = 0;  // the target; 0 for the thread's quit message
    _dword mMessage = 0;
    std::uintptr_t mWParam = 0;
    std::intptr_t mLParam = 0;
};

inline constexpr _dword _MSG_MOVE = 3;            // lparam: PackPair(x, y) of the new position
inline constexpr _dword _MSG_SIZE = 5;            // wparam: _SIZE_*, lparam: PackPair(width, height)
inline constexpr _dword _MSG_ACTIVATE = 6;
// wparam: a cairo_t* over the whole window (frame insets included), origin at its top-left, clipped
// to what needs painting. The record paints everything the window shows around its children.
inline constexpr _dword _MSG_PAINT = 15;
inline constexpr _dword _MSG_CLOSE = 16;          // unhandled, it destroys the window
inline constexpr _dword _MSG_QUIT = 18;           // wparam: the exit code
inline constexpr _dword _MSG_MOUSE_ACTIVATE = 33;
inline constexpr _dword _MSG_HIT_TEST = 132;      // lparam: PackPair(x, y) in window coordinates (below); result: _HIT_*
inline constexpr _dword _MSG_NC_PAINT = 134;      // repaint the frame and title bar the window's record draws
// A left press outside the client area (caption or border), lparam: PackPair(x, y) in window
// coordinates; posted before the window system moves or sizes the window for it.
inline constexpr _dword _MSG_NC_LBUTTON_DOWN = 161;
inline constexpr _dword _MSG_KEY_DOWN = 256;      // wparam: the virtual key, lparam: the _HOTKEY_* modifiers held
inline constexpr _dword _MSG_COMMAND = 273;       // wparam: the id of the menu bar item chosen
inline constexpr _dword _MSG_TIMER = 275;         // wparam: the timer id
inline constexpr _dword _MSG_MOUSE_MOVE = 512;    // lparam: PackPair(x, y) in window coordinates (below)
inline constexpr _dword _MSG_LBUTTON_DOWN = 513;  // lparam: PackPair(x, y) in window coordinates (below)
inline constexpr _dword _MSG_LBUTTON_UP = 514;
inline constexpr _dword _MSG_LBUTTON_DOUBLE = 515;
inline constexpr _dword _MSG_MOUSE_LEAVE = 675;
inline constexpr _dword _MSG_HOT_KEY = 786;       // wparam: the hot-key id, lparam: the key value
inline constexpr _dword _MSG_USER = 1024;
inline constexpr _dword _MSG_TRAY = 1090;         // wparam: icon id 0, lparam: the mouse message
// The IM window tells its owner, the main window: a new message came (blink the IM item), or the
// user has seen it (stop blinking).
inline constexpr _dword _MSG_NEW_IM_MESSAGE = 1224;
inline constexpr _dword _MSG_BLINK_OFF = 1227;
// A page's window.external calls, sent to the top-level window that holds the page: the game
// server's name (wparam a const char16_t*, lparam 1) and a line for the log (wparam the text).
// getNewMsg() sends _MSG_NEW_IM_MESSAGE.
inline constexpr _dword _MSG_PAGE_SERVER_NAME = 1225;
inline constexpr _dword _MSG_PAGE_LOG = 1226;

// The five page events, sent to a page window in this order for a load that succeeds:
// started, committed (the page's URL is the new one), document-start, finished.
inline constexpr _dword _MSG_PAGE_STARTED = 1274;
inline constexpr _dword _MSG_PAGE_COMMITTED = 1276;
inline constexpr _dword _MSG_PAGE_FINISHED = 1283;
inline constexpr _dword _MSG_PAGE_FAILED = 1295;
inline constexpr _dword _MSG_PAGE_DOCUMENT_START = 1314;

// Pointer positions (hit test, mouse and button messages) are in window coordinates: from the
// window's top-left corner, frame insets included (IWindowSystem::SetFrameInsets).
//
// Answers to _MSG_HIT_TEST: where a press lands. The window system moves or sizes the window itself
// for the caption and border answers; a double click on the caption is first sent to the window as
// _MSG_LBUTTON_DOUBLE and, unless its procedure handles it, maximises or restores the window. Only a
// client press becomes _MSG_LBUTTON_DOWN. A window that does not handle the message is all client
// area.
inline constexpr std::intptr_t _HIT_NOWHERE = 0;  // the press passes through (outside a shape)
inline constexpr std::intptr_t _HIT_CLIENT = 1;
inline constexpr std::intptr_t _HIT_CAPTION = 2;
inline constexpr std::intptr_t _HIT_LEFT = 10;
inline constexpr std::intptr_t _HIT_RIGHT = 11;
inline constexpr std::intptr_t _HIT_TOP = 12;
inline constexpr std::intptr_t _HIT_TOP_LEFT = 13;
inline constexpr std::intptr_t _HIT_TOP_RIGHT = 14;
inline constexpr std::intptr_t _HIT_BOTTOM = 15;
inline constexpr std::intptr_t _HIT_BOTTOM_LEFT = 16;
inline constexpr std::intptr_t _HIT_BOTTOM_RIGHT = 17;

// Reasons carried by _MSG_SIZE.
inline constexpr _dword _SIZE_RESTORED = 0;
inline constexpr _dword _SIZE_MINIMISED = 1;
inline constexpr _dword _SIZE_MAXIMISED = 2;

// Two 16-bit values in one parameter, low word first.
inline std::intptr_t PackPair(int low, int high)
{
    return std::intptr_t((_dword(_word(high)) << 16) | _word(low));
}
inline int PairLow(std::intptr_t value)
{
    return std::int16_t(_word(value & 0xFFFF));
}
inline int PairHigh(std::intptr_t value)
{
    return std::int16_t(_word((value >> 16) & 0xFFFF));
}

} // namespace Vexel
