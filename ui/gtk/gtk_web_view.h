// One embedded browser (WebKitGTK) inside a page window of the GTK window system. The window system
// owns the GtkWindow or child widget of the page window and puts Widget() in it; this class owns
// the browser and turns what the browser does into the page window's events.
//
// Events reach the window system through the two callbacks, from inside the GLib loop step:
// - page events (_MSG_PAGE_*) are posted with a change that the window system runs when the message
//   is taken, so that URL(), ReadyState() and GetParams() answer as the core expects by then;
// - window.external calls of the page (messages 1224-1226) are sent at once to the top-level window
//   that holds the page, with the text valid while the receiver runs.
// Only frames of the operator's origins (SetOperatorOrigins), under ancestors of those origins,
// see window.external and give params; a page that cannot be loaded shows an error page that
// retries by itself.
#pragma once

#include "common/array.h"
#include "common/string.h"
#include "ui/window_system/page_params.h"
#include "ui/window_system/window_system.h"

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace Vexel {

struct WebViewEvents {
    std::function<void(_dword message, std::function<void()> change)> mPostPageEvent;
    std::function<std::intptr_t(_dword message, std::uintptr_t wparam, std::intptr_t lparam)> mSendToTopLevel;
};

class GtkWebView {
public:
    // Null when the browser cannot be made. Every view of the process shares one browser context
    // whose data, cookies and caches live in the directories given by SetStorage.
    static std::unique_ptr<GtkWebView> Create(WebViewEvents events);
    virtual ~GtkWebView() = default;

    // Set once, before the first page is loaded (a view makes its browser at its first load):
    // where cookies (the Mozilla text file cookieFile), local storage (dataDirectory) and caches
    // (cacheDirectory) go. Without it nothing is kept on disk.
    static void SetStorage(StringPtr dataDirectory, StringPtr cookieFile, StringPtr cacheDirectory);
    // The operator's origins, as addresses (IWindowSystem::SetPageOrigins); every view takes them
    // at once. Navigate adds its address's origin too.
    static void SetOperatorOrigins(const Array<String>& addresses);
    // The error page's colours (0xRRGGBB) and the operator's own page ("" for the built-in one).
    static void SetErrorLook(_dword background, _dword text, StringPtr operatorPage);
    // Off: the browser draws without accelerated compositing; set before the first page is loaded.
    // Without a call the machine decides: compositing only where a graphics processor draws.
    static void SetCompositing(bool on);
    // The cookies of the shared context for url, handed to answer from the GLib loop (never from
    // inside this call); false when there is no browser to ask.
    static bool QueryCookies(StringPtr url, std::function<void(const Array<PageCookie>&)> answer);

    virtual GtkWidget* Widget() const = 0;
    virtual bool Navigate(StringPtr url) = 0;
    virtual bool Reload() = 0;
    virtual bool Stop() = 0;
    virtual String URL() const = 0;
    virtual PageReadyState ReadyState() const = 0;
    // Once off, a feature stays off.
    virtual bool DisableFeatures(_dword features) = 0;
    virtual bool GetParams(Array<PageParam>& params) const = 0;
};

} // namespace Vexel
