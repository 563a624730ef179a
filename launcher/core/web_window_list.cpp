#include "launcher/core/web_window_list.h"

#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_core.h"
#include "launcher/core/launcher_state.h"
#include "ui/skin/web_window.h"

#include <utility>

namespace Vexel {

namespace {

// The core must not keep a page that is gone.
void Forget(LauncherCore& core, WebWindow* page)
{
    for (WebWindow** kept : {&core.mGamePage, &core.mPopupPage, &core.mImWindow, &core.mVideoWindow})
        if (*kept == page)
            *kept = _null;
}

} // namespace

WebWindow* FindWebWindow(LauncherContext& context, int id)
{
    for (const LauncherWebWindowEntry& entry : context.mState.mWebWindows)
        if (entry.mId == id)
            return entry.mWindow;
    return _null;
}

WebWindow* AddWebWindow(LauncherContext& context, int id, int type, WindowHandle owner, int x, int y, int width,
                        int height)
{
    RemoveWebWindow(context, FindWebWindow(context, id));
    auto* page = new WebWindow(context.mWindows);
    if (!page->Create(type, owner, x, y, width, height)) {
        delete page;
        return _null;
    }
    context.mState.mWebWindows.Append(LauncherWebWindowEntry{id, page});
    return page;
}

void RemoveWebWindow(LauncherContext& context, WebWindow* page)
{
    if (page == _null)
        return;
    Array<LauncherWebWindowEntry>& entries = context.mState.mWebWindows;
    for (_dword i = 0; i < entries.Length(); i++)
        if (entries[i].mWindow == page) {
            entries.RemoveAt(i);
            Forget(context.mCore, page);
            delete page;
            return;
        }
}

void CloseAllWebWindows(LauncherContext& context)
{
    // Taken out first: a page's onDestroy may look the list up.
    Array<LauncherWebWindowEntry> entries(std::move(context.mState.mWebWindows));
    for (LauncherWebWindowEntry& entry : entries) {
        Forget(context.mCore, entry.mWindow);
        delete entry.mWindow;
    }
}

} // namespace Vexel
