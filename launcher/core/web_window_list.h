// The launcher's page windows by id (LauncherState's webWindows): the login or game page under
// _MAIN_WEB_WINDOW_ID, URL-menu pages under their command ids. The list owns the records it holds.
// User-interface thread only; needs LauncherState and LauncherCore.
#pragma once

#include "ui/window_system/window_system.h"

namespace Vexel {

class WebWindow;

inline constexpr int _MAIN_WEB_WINDOW_ID = -1;

// The page registered under id; null when there is none.
WebWindow* FindWebWindow(int id);
// Makes a page window of the given type (WebWindow::Create) and enters it under id; null when it
// cannot be made. An older page under the same id is removed first.
WebWindow* AddWebWindow(int id, int type, WindowHandle owner, int x, int y, int width, int height);
// Takes the page out of the list and destroys its window and record; a page not in the list is
// left alone.
void RemoveWebWindow(WebWindow* page);
// Removes and destroys every page.
void CloseAllWebWindows();

} // namespace Vexel
