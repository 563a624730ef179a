#include "launcher/core/web_window_list.h"

#include "launcher/core/launcher_core.h"
#include "launcher/core/launcher_state.h"
#include "ui/skin/web_window.h"

#include <utility>

namespace Vexel {

namespace {

Array<LauncherWebWindowEntry>& Entries()
{
    return LauncherState::sSingleton->mWebWindows;
}

// The core must not keep a page that is gone.
void Forget(WebWindow* page)
{
    LauncherCore* core = LauncherCore::sSingleton;
    if (core == _null)
        return;
    for (WebWindow** kept : {&core->mGamePage, &core->mPopupPage, &core->mImWindow, &core->mVideoWindow})
        if (*kept == page)
            *kept = _null;
}

} // namespace

WebWindow* FindWebWindow(int id)
{
    for (const LauncherWebWindowEntry& entry : Entries())
        if (entry.mId == id)
            return entry.mWindow;
    return _null;
}

WebWindow* AddWebWindow(int id, int type, WindowHandle owner, int x, int y, int width, int height)
{
    if (LauncherCore::sSingleton == _null)
        return _null;
    RemoveWebWindow(FindWebWindow(id));
    auto* page = new WebWindow(LauncherCore::sSingleton->mWindows);
    if (!page->Create(type, owner, x, y, width, height)) {
        delete page;
        return _null;
    }
    Entries().Append(LauncherWebWindowEntry{id, page});
    return page;
}

void RemoveWebWindow(WebWindow* page)
{
    if (page == _null)
        return;
    Array<LauncherWebWindowEntry>& entries = Entries();
    for (_dword i = 0; i < entries.Length(); i++)
        if (entries[i].mWindow == page) {
            entries.RemoveAt(i);
            Forget(page);
            delete page;
            return;
        }
}

void CloseAllWebWindows()
{
    // Taken out first: a page's onDestroy may look the list up.
    Array<LauncherWebWindowEntry> entries(std::move(Entries()));
    for (LauncherWebWindowEntry& entry : entries) {
        Forget(entry.mWindow);
        delete entry.mWindow;
    }
}

} // namespace Vexel
