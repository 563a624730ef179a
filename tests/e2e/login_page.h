// The built-in script's login window and where the demo site's login page sits in it, for the
// programs that play a player at it (the end-to-end tests and the launcher benchmarks).
#pragma once

#include "e2e/x_display.h"

namespace VexelTest {

inline constexpr int _LAUNCHER_WIDTH = 1242, _LAUNCHER_HEIGHT = 782;
inline constexpr int _LOGIN_X = 439, _LOGIN_Y = 138, _LOGIN_WIDTH = 663, _LOGIN_HEIGHT = 572;
// The window's minimise and close buttons, 36 x 36 each, from its top-left corner.
inline constexpr int _MINIMISE_X = 1104, _CLOSE_X = 1148, _BUTTONS_Y = 116, _BUTTON_SIDE = 36;

// The login page's area on the screen, from the login window's; its id is the login window's.
inline XWindow LoginPage(const XWindow& login)
{
    return XWindow{login.mId, login.mX + _LOGIN_X, login.mY + _LOGIN_Y, _LOGIN_WIDTH, _LOGIN_HEIGHT, ""};
}

// Clicks the page's name field (it holds the demo player): Enter then logs in. A window manager
// that gives the keyboard on a click gives it after the click reached the window, so this waits
// until the X server gives the keyboard to the window clicked (the page's own, over the login
// window), or Enter would go where the keyboard was; false when it never does.
inline bool ClickNameField(const XWindow& page)
{
    Click(page.mX + 300, page.mY + 133);
    return WaitForKeyboardFocus(TopLevelUnderPointer());
}

} // namespace VexelTest
