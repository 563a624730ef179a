// The launcher's page windows by id (LauncherState's webWindows): the login or game page under
// _MAIN_WEB_WINDOW_ID, URL-menu pages under their command ids. The list owns the records it holds.
// User-interface thread only; works on the context it is given.
#pragma once

#include "ui/window_system/window_system.h"

namespace Vexel {

struct LauncherContext;
class WebWindow;

inline constexpr int _MAIN_WEB_WINDOW_ID = -1;

// The page registered under id; null when there is none.
WebWindow* FindWebWindow(LauncherContext& context, int id);
// Makes a page window of the given type (WebWindow::Create) and enters it under id; null when it
// cannot be made. An older page under the same id is removed first.
WebWindow* AddWebWindow(LauncherContext& context, int id, int type, WindowHandle owner, int x, int y, int width,
                        int height);
// Takes the page out of the list and destroys its window and record; a page not in the list is
// left alone.
void RemoveWebWindow(LauncherContext& context, WebWindow* page);
// Removes and destroys every page.
void CloseAllWebWindows(LauncherContext& context);

} // namespace Vexel
