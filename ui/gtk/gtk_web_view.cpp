// The page windows' browser on WebKitGTK 4.1.
//
// Each view has its own user content manager: the bridge script (window.external, the document
// start signal, the "param" collector), the scroll-bar style sheet when scroll bars are
// off, and the script message handler through which the page reaches the launcher. All views share
// one web context whose website data manager keeps cookies, local storage and caches where
// SetStorage says. The WebKitWebView is made at the first load, so a launcher script that names its
// data folder after it added its pages still gets the storage it named.
#include "ui/gtk/gtk_web_view.h"

#include "common/log.h"
#include "common/log_url.h"
#include "platform/native_path.h"
#include "platform/process.h"

#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Vexel {

namespace {

constexpr const char* _HANDLER = "vexel";

// Frames beyond the first few of a document, and trees larger than this, are not read: the limit
// of the collected text keeps only the first 8191 characters anyway.
constexpr int _MAX_FRAMES_PER_DOCUMENT = 5;
constexpr std::size_t _MAX_FRAME_DEPTH = 8;
constexpr std::size_t _MAX_FRAMES = 64;

// Runs at document start in every frame. (Backspace needs nothing here: this browser never takes
// it for going back.) window.external is defined before the page's own
// scripts; "ismc" is a function that also reads as true, so both external.ismc and
// external.ismc() hold. Each frame reports its "param" elements with its place in the frame tree
// (indices from the top), so that the host can keep them in document order whatever the frame's
// origin.
constexpr const char* _BRIDGE_SCRIPT = R"JS((function () {
  'use strict';
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vexel;
  if (!handler) return;
  function send(message) { try { handler.postMessage(message); } catch (e) {} }
  function text(value) { return typeof value === 'string' ? value : ''; }
  var ismc = function () { return true; };
  ismc.valueOf = function () { return true; };
  ismc.toString = function () { return 'true'; };
  var external = Object.freeze({
    ismc: Object.freeze(ismc),
    getNewMsg: function () { send({k: 'getNewMsg'}); },
    getGsName: function (name) { if (arguments.length > 0) send({k: 'getGsName', a: text(name)}); },
    consoleMsg: function (message) { if (arguments.length > 0) send({k: 'consoleMsg', a: text(message)}); }
  });
  try {
    Object.defineProperty(window, 'external', {value: external, enumerable: true, configurable: false, writable: false});
  } catch (e) {}
  if (window === window.top) send({k: 'start'});

  function framePath() {
    var path = [];
    try {
      for (var w = window; w !== w.top; w = w.parent) {
        var frames = w.parent.frames, i = 0, n = frames.length;
        while (i < n && frames[i] !== w) i++;
        if (i === n) return null;
        path.unshift(i);
      }
    } catch (e) { return null; }
    return path;
  }
  var last = null;
  function collect() {
    var list = [], elements = document.getElementsByTagName('param');
    for (var i = 0; i < elements.length; i++) {
      var name = elements[i].getAttribute('name');
      if (name === null) continue;
      var value = elements[i].getAttribute('value');
      list.push([name, value === null ? '' : value]);
    }
    var key = JSON.stringify(list);
    if (key === last) return;
    var path = framePath();
    if (path === null) return;
    last = key;
    send({k: 'params', p: path, e: list});
  }
  document.addEventListener('DOMContentLoaded', collect, true);
  window.addEventListener('load', collect, true);
})();)JS";

constexpr const char* _NO_SCROLL_BARS_STYLE =
    "html { scrollbar-width: none !important; }\n"
    "::-webkit-scrollbar { display: none !important; width: 0 !important; height: 0 !important; }\n";

struct StorageFolders {
    bool mSet = false;
    std::string mData, mCookies, mCache;
};

StorageFolders& Storage()
{
    static StorageFolders folders;
    return folders;
}

// One context for every view of the process (one network process, one cookie store).
WebKitWebContext* SharedContext()
{
    static WebKitWebContext* context = [] {
        const StorageFolders& folders = Storage();
        WebKitWebsiteDataManager* manager;
        if (folders.mSet) {
            // Cookies hold the user's sessions: the folders are the user's alone.
            for (const std::string& folder : {folders.mData, folders.mCache}) {
                if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
                    TraceLog(u"[MC] Cannot create the browser folder %ls", WideText(folder.c_str()).Text());
            }
            gchar* cookieFolder = g_path_get_dirname(folders.mCookies.c_str());
            g_mkdir_with_parents(cookieFolder, 0700);
            g_free(cookieFolder);
            manager = webkit_website_data_manager_new("base-data-directory", folders.mData.c_str(),
                                                      "base-cache-directory", folders.mCache.c_str(), nullptr);
            webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                         folders.mCookies.c_str(),
                                                         WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
        } else {
            // Nobody said where: keep nothing on disk rather than in a folder nobody cleans.
            manager = webkit_website_data_manager_new_ephemeral();
        }
        WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
        return made;
    }();
    return context;
}

String TextOf(JSCValue* value)
{
    if (value == nullptr || !jsc_value_is_string(value))
        return String();
    char* text = jsc_value_to_string(value);
    String result = WideText(text);
    g_free(text);
    return result;
}

// A property of an object message; the caller unrefs it.
JSCValue* Property(JSCValue* object, const char* name)
{
    return jsc_value_is_object(object) ? jsc_value_object_get_property(object, name) : nullptr;
}

template <typename Visit> void ForEachItem(JSCValue* array, std::size_t limit, Visit visit)
{
    if (array == nullptr || !jsc_value_is_array(array))
        return;
    JSCValue* lengthValue = jsc_value_object_get_property(array, "length");
    double length = jsc_value_is_number(lengthValue) ? jsc_value_to_double(lengthValue) : 0;
    g_object_unref(lengthValue);
    for (std::size_t i = 0; i < limit && double(i) < length; i++) {
        JSCValue* item = jsc_value_object_get_property_at_index(array, guint(i));
        visit(item);
        g_object_unref(item);
    }
}

// What the core has been told so far; the posted events' changes write it when they are taken.
struct ReportedPage {
    String mURL;
    PageReadyState mReadyState = PageReadyState::_UNINITIALISED;
    _dword mParamsGeneration = 0;
};

class WebKitPageView final : public GtkWebView {
public:
    explicit WebKitPageView(WebViewEvents events);
    ~WebKitPageView() override;

    GtkWidget* Widget() const override { return mBox; }
    bool Navigate(StringPtr url) override;
    bool Reload() override;
    bool Stop() override;
    String URL() const override { return mReported->mURL; }
    PageReadyState ReadyState() const override { return mReported->mReadyState; }
    bool DisableFeatures(_dword features) override;
    bool GetParams(Array<PageParam>& params) const override;

private:
    enum class LoadPhase { _NONE, _STARTED, _COMMITTED };
    using FramePath = std::vector<int>;

    void MakeView();
    void Post(_dword message, std::function<void(ReportedPage&)> change);
    void OnLoadChanged(WebKitLoadEvent event);
    void OnLoadFailed(const char* uri, GError* error);
    void OnDocumentStart();
    void OnScriptMessage(JSCValue* message);
    void OnFrameParams(JSCValue* path, JSCValue* elements);
    Array<PageParam> CollectParams() const;

    static void LoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static void ScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static gboolean ScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean ContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self);
    static GtkWidget* CreateWindow(WebKitWebView*, WebKitNavigationAction* action, gpointer self);

    WebViewEvents mEvents;
    GtkWidget* mBox = nullptr;
    WebKitUserContentManager* mContent = nullptr;
    WebKitWebView* mView = nullptr;
    _dword mFeatures = _PAGE_ALL_FEATURES;
    LoadPhase mPhase = LoadPhase::_NONE;
    bool mDocumentStarted = false;  // the committed document's scripts began
    bool mEarlyStart = false;       // its start message came before the commit
    bool mFailed = false;           // load-failed was reported; the finish that follows is not
    std::shared_ptr<ReportedPage> mReported = std::make_shared<ReportedPage>();
    // The params of the current document's frames, and those of the previous document until the
    // core has taken the commit that replaced it.
    std::map<FramePath, PageParams> mFrameParams;
    _dword mParamsGeneration = 0;
    Array<PageParam> mPreviousParams;
};

WebKitPageView::WebKitPageView(WebViewEvents events) : mEvents(std::move(events))
{
    mBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_ref_sink(mBox);
    mContent = webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new(_BRIDGE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(mContent, script);
    webkit_user_script_unref(script);
    g_signal_connect(mContent, "script-message-received::vexel", G_CALLBACK(ScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(mContent, _HANDLER);
}

WebKitPageView::~WebKitPageView()
{
    if (mView != nullptr) {
        g_signal_handlers_disconnect_by_data(mView, this);
        g_object_unref(mView);
    }
    g_signal_handlers_disconnect_by_data(mContent, this);
    webkit_user_content_manager_unregister_script_message_handler(mContent, _HANDLER);
    g_object_unref(mContent);
    gtk_widget_destroy(mBox);
    g_object_unref(mBox);
}

void WebKitPageView::MakeView()
{
    if (mView != nullptr)
        return;
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    mView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(), "user-content-manager",
                                         mContent, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_ref_sink(mView);
    g_signal_connect(mView, "load-changed", G_CALLBACK(LoadChanged), this);
    g_signal_connect(mView, "load-failed", G_CALLBACK(LoadFailed), this);
    g_signal_connect(mView, "script-dialog", G_CALLBACK(ScriptDialog), this);
    g_signal_connect(mView, "context-menu", G_CALLBACK(ContextMenu), this);
    g_signal_connect(mView, "create", G_CALLBACK(CreateWindow), this);
    gtk_box_pack_start(GTK_BOX(mBox), GTK_WIDGET(mView), TRUE, TRUE, 0);
    gtk_widget_show(GTK_WIDGET(mView));
}

bool WebKitPageView::Navigate(StringPtr url)
{
    if (url.IsEmpty())
        return false;
    MakeView();
    webkit_web_view_load_uri(mView, NarrowText(url).c_str());
    return true;
}

bool WebKitPageView::Reload()
{
    if (mView == nullptr)
        return false;
    webkit_web_view_reload(mView);
    return true;
}

bool WebKitPageView::Stop()
{
    if (mView == nullptr)
        return false;
    webkit_web_view_stop_loading(mView);
    return true;
}

bool WebKitPageView::DisableFeatures(_dword features)
{
    _dword turningOff = mFeatures & features;
    mFeatures &= ~features;
    if ((turningOff & _PAGE_SCROLL_BARS) != 0) {
        WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(_NO_SCROLL_BARS_STYLE,
                                                                  WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
        webkit_user_content_manager_add_style_sheet(mContent, sheet);
        webkit_user_style_sheet_unref(sheet);
    }
    // _PAGE_PLUGINS: this browser runs no plug-ins at all, so there is nothing left to turn off.
    return true;
}

void WebKitPageView::Post(_dword message, std::function<void(ReportedPage&)> change)
{
    std::weak_ptr<ReportedPage> reported = mReported;
    mEvents.mPostPageEvent(message, [reported, change = std::move(change)] {
        if (auto page = reported.lock(); page && change)
            change(*page);
    });
}

void WebKitPageView::OnLoadChanged(WebKitLoadEvent event)
{
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        mPhase = LoadPhase::_STARTED;
        mDocumentStarted = false;
        mEarlyStart = false;
        mFailed = false;
        Post(_MSG_PAGE_STARTED, [](ReportedPage& page) { page.mReadyState = PageReadyState::_LOADING; });
        break;
    case WEBKIT_LOAD_REDIRECTED: break;
    case WEBKIT_LOAD_COMMITTED: {
        mPhase = LoadPhase::_COMMITTED;
        mPreviousParams = CollectParams();
        mFrameParams.clear();
        _dword generation = ++mParamsGeneration;
        String url = WideText(webkit_web_view_get_uri(mView));
        Post(_MSG_PAGE_COMMITTED, [url, generation](ReportedPage& page) {
            page.mURL = url;
            page.mReadyState = PageReadyState::_INTERACTIVE;
            page.mParamsGeneration = generation;
        });
        if (mEarlyStart)
            OnDocumentStart();
        break;
    }
    case WEBKIT_LOAD_FINISHED:
        if (mFailed || mPhase == LoadPhase::_NONE)
            break;
        // The core counts on the start of the page's scripts before the end of its load.
        if (mPhase == LoadPhase::_COMMITTED && !mDocumentStarted)
            OnDocumentStart();
        mPhase = LoadPhase::_NONE;
        // A load leaves much freed heap behind (the launcher's start-up, the page's messages, the
        // network): hand it back to the system, or it stays resident while the launcher sits idle.
        malloc_trim(0);
        // The address without its query, which may carry a session key.
        if (const char* uri = webkit_web_view_get_uri(mView); uri != nullptr) {
            std::string address = uri;
            TraceLog(u"[MC] Page loaded: %ls", LogURL(WideText(address.c_str())).Text());
        }
        Post(_MSG_PAGE_FINISHED, [](ReportedPage& page) { page.mReadyState = PageReadyState::_COMPLETE; });
        break;
    }
}

void WebKitPageView::OnLoadFailed(const char* uri, GError* error)
{
    TraceLog(u"[MC] Page load of %ls failed: %ls", LogURL(WideText(uri)).Text(), WideText(error->message).Text());
    mFailed = true;
    mPhase = LoadPhase::_NONE;
    Post(_MSG_PAGE_FAILED, [](ReportedPage& page) { page.mReadyState = PageReadyState::_COMPLETE; });
}

void WebKitPageView::OnDocumentStart()
{
    if (mPhase == LoadPhase::_STARTED) {
        mEarlyStart = true;
        return;
    }
    if (mPhase != LoadPhase::_COMMITTED || mDocumentStarted)
        return;
    mDocumentStarted = true;
    Post(_MSG_PAGE_DOCUMENT_START, {});
}

void WebKitPageView::OnScriptMessage(JSCValue* message)
{
    JSCValue* kindValue = Property(message, "k");
    String kind = TextOf(kindValue);
    if (kindValue != nullptr)
        g_object_unref(kindValue);
    if (kind == u"params") {
        JSCValue* path = Property(message, "p");
        JSCValue* elements = Property(message, "e");
        OnFrameParams(path, elements);
        for (JSCValue* value : {path, elements})
            if (value != nullptr)
                g_object_unref(value);
    } else if (kind == u"start") {
        OnDocumentStart();
    } else if (kind == u"getNewMsg") {
        mEvents.mSendToTopLevel(_MSG_NEW_IM_MESSAGE, 0, 0);
    } else if (kind == u"getGsName" || kind == u"consoleMsg") {
        JSCValue* argument = Property(message, "a");
        String text = TextOf(argument);
        if (argument != nullptr)
            g_object_unref(argument);
        bool name = kind == u"getGsName";
        mEvents.mSendToTopLevel(name ? _MSG_PAGE_SERVER_NAME : _MSG_PAGE_LOG, std::uintptr_t(text.Text()), name ? 1 : 0);
    }
}

void WebKitPageView::OnFrameParams(JSCValue* pathValue, JSCValue* elements)
{
    FramePath path;
    bool valid = pathValue != nullptr && jsc_value_is_array(pathValue);
    ForEachItem(pathValue, _MAX_FRAME_DEPTH + 1, [&](JSCValue* item) {
        int index = jsc_value_is_number(item) ? int(jsc_value_to_int32(item)) : -1;
        valid = valid && index >= 0 && index < _MAX_FRAMES_PER_DOCUMENT;
        path.push_back(index);
    });
    if (!valid || path.size() > _MAX_FRAME_DEPTH)
        return;
    if (mFrameParams.size() >= _MAX_FRAMES && mFrameParams.count(path) == 0)
        return;
    PageParams& kept = mFrameParams[path];
    kept.Clear();
    ForEachItem(elements, PageParams::_MAX_TEXT, [&](JSCValue* pair) {
        JSCValue* name = jsc_value_is_array(pair) ? jsc_value_object_get_property_at_index(pair, 0) : nullptr;
        JSCValue* value = jsc_value_is_array(pair) ? jsc_value_object_get_property_at_index(pair, 1) : nullptr;
        if (name != nullptr && jsc_value_is_string(name))
            kept.Add(TextOf(name), TextOf(value));
        if (name != nullptr)
            g_object_unref(name);
        if (value != nullptr)
            g_object_unref(value);
    });
}

// Frames in tree order: a frame's path sorts after its parent's and before its next sibling's.
Array<PageParam> WebKitPageView::CollectParams() const
{
    PageParams all;
    for (const auto& [path, frame] : mFrameParams)
        for (const PageParam& pair : frame.Pairs())
            all.Add(pair.mName, pair.mValue);
    return all.Pairs();
}

bool WebKitPageView::GetParams(Array<PageParam>& params) const
{
    Array<PageParam> pairs;
    if (mReported->mParamsGeneration == mParamsGeneration)
        pairs = CollectParams();
    else if (mReported->mParamsGeneration + 1 == mParamsGeneration)
        pairs = mPreviousParams;
    for (const PageParam& pair : pairs)
        params.Append(pair);
    return true;
}

void WebKitPageView::LoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self)
{
    static_cast<WebKitPageView*>(self)->OnLoadChanged(event);
}

gboolean WebKitPageView::LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self)
{
    static_cast<WebKitPageView*>(self)->OnLoadFailed(uri, error);
    // Handled: no error page of the browser's own; the window keeps what it showed.
    return TRUE;
}

void WebKitPageView::ScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    static_cast<WebKitPageView*>(self)->OnScriptMessage(webkit_javascript_result_get_js_value(result));
}

gboolean WebKitPageView::ScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self)
{
    if ((static_cast<WebKitPageView*>(self)->mFeatures & _PAGE_DIALOGS) != 0)
        return FALSE;
    // Suppressed: alert returns, confirm and prompt answer "cancel"; leaving the page is allowed.
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
}

gboolean WebKitPageView::ContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                     gpointer self)
{
    return (static_cast<WebKitPageView*>(self)->mFeatures & _PAGE_CONTEXT_MENU) == 0;
}

// A page asks for a new window (a link with a target, window.open). The launcher opens no browser
// windows of its own: what the user clicked opens in the desktop's browser; pop-ups that no click
// asked for are dropped.
GtkWidget* WebKitPageView::CreateWindow(WebKitWebView*, WebKitNavigationAction* action, gpointer)
{
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    String url = WideText(request != nullptr ? webkit_uri_request_get_uri(request) : "");
    bool web = url.StartsWith(u"http://") || url.StartsWith(u"https://");
    if (web && webkit_navigation_action_is_user_gesture(action)) {
        TraceLog(u"[MC] New window opens in the browser: %ls", LogURL(url).Text());
        OpenWithShell(String(u"\"") + url + u"\"");
    } else {
        TraceLog(u"[MC] Pop-up blocked: %ls", LogURL(url).Text());
    }
    return nullptr;
}

} // namespace

std::unique_ptr<GtkWebView> GtkWebView::Create(WebViewEvents events)
{
    if (!events.mPostPageEvent || !events.mSendToTopLevel)
        return nullptr;
    return std::make_unique<WebKitPageView>(std::move(events));
}

void GtkWebView::SetStorage(StringPtr dataDirectory, StringPtr cookieFile, StringPtr cacheDirectory)
{
    StorageFolders& folders = Storage();
    folders.mSet = true;
    folders.mData = NativePath(dataDirectory);
    folders.mCookies = NativePath(cookieFile);
    folders.mCache = NativePath(cacheDirectory);
}

} // namespace Vexel
