// The page windows' browser on WebKitGTK 4.1.
//
// Each view has its own user content manager with two scripts and the script message handler
// through which the page reaches the launcher:
// - in the page's own script world, window.external, defined only in frames of the operator's
//   origins; its calls become a DOM event of the frame's own document;
// - in an isolated script world ("vexel-bridge"), which page scripts cannot reach, the collector:
//   it reports the document start, the frame's "param" elements whenever they change, and the
//   window.external calls of its frame, each with the frame's origin and its ancestors' origins
//   as the browser knows them. The handler lives in that world only, so a page cannot post to it,
//   and the host takes a call or a param only when every origin on the way is the operator's.
// The scroll-bar style sheet comes when scroll bars are off. All views share one web context
// whose website data manager keeps cookies, local storage and caches where SetStorage says; its
// web processes run in the browser's sandbox where the system allows it. The WebKitWebView is made
// at the first load, so a launcher script that names its data folder after it added its pages
// still gets the storage it named.
//
// A page that cannot be loaded, or whose web process died twice, shows an error page in its
// place, which loads the page again after a growing wait, at once when the network comes back.
#include "ui/gtk/gtk_web_view.h"

#include "common/log.h"
#include "common/log_url.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "ui/gtk/gpu_drawing.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Vexel {

namespace {

constexpr const char* _HANDLER = "vexel";
constexpr const char* _BRIDGE_WORLD = "vexel-bridge";

// Frames beyond the first few of a document, and trees larger than this, are not read: the limit
// of the collected text keeps only the first 8191 characters anyway.
constexpr int _MAX_FRAMES_PER_DOCUMENT = 5;
constexpr std::size_t _MAX_FRAME_DEPTH = 8;
constexpr std::size_t _MAX_FRAMES = 64;

// The waits before an error page loads its page again: doubling from the first, up to the last.
constexpr guint _FIRST_RETRY_SECONDS = 2;
constexpr guint _LAST_RETRY_SECONDS = 60;

// Runs at document start in every frame, in the page's world, with the operator's origins for
// ORIGINS. window.external is defined before the page's own scripts, only where the frame and all
// its ancestors are the operator's; "ismc" is a function that also reads as true, so both
// external.ismc and external.ismc() hold. A call goes to the bridge as an event of the frame's own
// document, which no other origin can reach.
constexpr const char* _EXTERNAL_SCRIPT = R"JS((function (origins) {
  'use strict';
  try {
    if (origins.indexOf(self.origin) < 0) return;
    var ancestors = location.ancestorOrigins;
    for (var i = 0; ancestors && i < ancestors.length; i++)
      if (origins.indexOf(ancestors[i]) < 0) return;
  } catch (e) { return; }
  var doc = document, MakeEvent = CustomEvent, dispatch = EventTarget.prototype.dispatchEvent;
  var stringify = JSON.stringify;
  function send(call) {
    try { dispatch.call(doc, new MakeEvent('vexel-external', {detail: stringify(call)})); } catch (e) {}
  }
  function text(value) { return typeof value === 'string' ? value : ''; }
  var ismc = function () { return true; };
  ismc.valueOf = function () { return true; };
  ismc.toString = function () { return 'true'; };
  var external = Object.freeze({
    ismc: Object.freeze(ismc),
    getNewMsg: function () { send(['getNewMsg']); },
    getGsName: function (name) { if (arguments.length > 0) send(['getGsName', text(name)]); },
    consoleMsg: function (message) { if (arguments.length > 0) send(['consoleMsg', text(message)]); }
  });
  try {
    Object.defineProperty(window, 'external', {value: external, enumerable: true, configurable: false, writable: false});
  } catch (e) {}
})(ORIGINS);)JS";

// Runs at document start in every frame, in the bridge's world. (Backspace needs nothing here:
// this browser never takes it for going back.) Each frame reports its "param" elements with its
// place in the frame tree (indices from the top), so that the host keeps them in document order
// whatever the frame's origin, and again whenever the page changes them.
constexpr const char* _BRIDGE_SCRIPT = R"JS((function () {
  'use strict';
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vexel;
  if (!handler) return;
  var top = window === window.top;
  function send(message) {
    var ancestors = [];
    try {
      var list = location.ancestorOrigins;
      for (var i = 0; list && i < list.length; i++) ancestors.push(String(list[i]));
      message.o = String(self.origin);
    } catch (e) { message.o = ''; }
    message.a = ancestors;
    message.t = top;
    try { handler.postMessage(message); } catch (e) {}
  }
  if (top) send({k: 'start'});

  document.addEventListener('vexel-external', function (event) {
    var call = null;
    try { call = JSON.parse(event.detail); } catch (e) {}
    if (!Array.isArray(call) || typeof call[0] !== 'string') return;
    send({k: 'call', n: call[0], x: typeof call[1] === 'string' ? call[1] : ''});
  }, true);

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
  var last = null, pending = false;
  function collect() {
    pending = false;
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
  function schedule() {
    if (!pending) {
      pending = true;
      Promise.resolve().then(collect);
    }
  }
  function holdsParams(node) {
    return node.nodeType === 1 && (node.nodeName === 'PARAM' || node.getElementsByTagName('param').length > 0);
  }
  // Pages write their elements by script at any time: every change to one is reported.
  new MutationObserver(function (records) {
    for (var i = 0; i < records.length; i++) {
      var record = records[i];
      if (record.type === 'attributes') {
        if (record.target.nodeName === 'PARAM') return schedule();
        continue;
      }
      for (var j = 0; j < record.addedNodes.length; j++) if (holdsParams(record.addedNodes[j])) return schedule();
      for (var j = 0; j < record.removedNodes.length; j++) if (holdsParams(record.removedNodes[j])) return schedule();
    }
  }).observe(document, {childList: true, subtree: true, attributes: true, attributeFilter: ['name', 'value']});
  document.addEventListener('DOMContentLoaded', collect, true);
  window.addEventListener('load', collect, true);
})();)JS";

// The built-in error page, and the placeholders an operator's page may use as well.
constexpr const char* _ERROR_PAGE = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>The page could not be loaded</title><style>
html, body { margin: 0; height: 100%; background: {{background}}; color: {{text}}; font: 16px sans-serif; }
body { display: flex; align-items: center; justify-content: center; text-align: center; }
h1 { font-size: 22px; margin: 0 0 12px; }
button { margin-top: 18px; padding: 8px 28px; font-size: 16px; border: 0; border-radius: 4px;
         background: {{text}}; color: {{background}}; cursor: pointer; }
</style></head><body><div>
<h1>The page could not be loaded</h1>
<p id="reason">{{reason}}</p>
<p>Trying again in <span id="seconds">{{seconds}}</span> s.</p>
<button id="retry" onclick="location.reload()">Try again now</button>
</div><script>
var left = {{seconds}};
setInterval(function () { if (left > 0) document.getElementById('seconds').textContent = --left; }, 1000);
</script></body></html>)HTML";

constexpr const char* _NO_SCROLL_BARS_STYLE =
    "html { scrollbar-width: none !important; }\n"
    "::-webkit-scrollbar { display: none !important; width: 0 !important; height: 0 !important; }\n";

class WebKitPageView;

// What every view of the process shares.
struct Shared {
    bool mStorageSet = false;
    std::string mData, mCookies, mCache;
    WebKitWebsiteDataManager* mDataManager = nullptr;
    std::set<std::string> mOrigins;
    _dword mErrorBackground = 0x806142, mErrorText = 0xFFFFFF;
    std::string mErrorPage;
    std::set<WebKitPageView*> mViews;
    bool mCompositingChosen = false;  // by the player (SetCompositing)
};

Shared& Storage()
{
    static Shared shared;
    return shared;
}

// The origin of an http or https address as the browser writes it ("http://host:port"); "" for
// any other address.
std::string OriginOf(const char* address)
{
    std::string origin;
    WebKitSecurityOrigin* parsed = webkit_security_origin_new_for_uri(address);
    const char* protocol = webkit_security_origin_get_protocol(parsed);
    if (protocol != nullptr && (g_str_equal(protocol, "http") || g_str_equal(protocol, "https"))) {
        gchar* text = webkit_security_origin_to_string(parsed);
        origin = text != nullptr ? text : "";
        g_free(text);
    }
    webkit_security_origin_unref(parsed);
    // Written into a script: only the characters an origin can hold.
    for (char c : origin)
        if (!g_ascii_isalnum(c) && std::string_view(".-:/[]_").find(c) == std::string_view::npos)
            return std::string();
    return origin;
}

// The accessibility bus the browser would hand its sandbox: the variable, else what the display
// names (the AT_SPI_BUS property of its root window); "" when neither says.
std::string AccessibilityBus()
{
    if (const char* address = g_getenv("AT_SPI_BUS_ADDRESS"))
        return address;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
        return std::string();
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string address;
    if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "AT_SPI_BUS", False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 8)
        address.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    return address;
}

// The system can run the browser's sandbox: bubblewrap and the bus proxy are there, and an
// unprivileged user namespace can be made (some systems forbid it). "" when it can, else why not.
std::string SandboxRefusal()
{
    for (const char* program : {"bwrap", "xdg-dbus-proxy"}) {
        gchar* path = g_find_program_in_path(program);
        if (path == nullptr)
            return std::string(program) + " is not installed";
        g_free(path);
    }
    const gchar* probe[] = {"bwrap", "--ro-bind", "/", "/", "--unshare-user", "--unshare-pid", "true", nullptr};
    gint status = -1;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(probe), nullptr,
                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, nullptr) ||
        !g_spawn_check_wait_status(status, nullptr))
        return "the system does not allow user namespaces";
    // The browser gives up the whole program when the bus it would bind into the sandbox is gone
    // (a display left with the address of an ended session's bus).
    std::string bus = AccessibilityBus();
    if (std::size_t at = bus.find("unix:path="); at != std::string::npos) {
        std::string path = bus.substr(at + 10, bus.find(',', at) == std::string::npos ? std::string::npos
                                                                                    : bus.find(',', at) - at - 10);
        if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
            return "the accessibility bus the display names (" + path + ") is gone";
    }
    return std::string();
}

// Unless the player or the environment said, the browser composes pages only where a graphics
// processor does the work; read when the browser starts, so it is decided before.
void ChooseCompositing()
{
    if (Storage().mCompositingChosen || g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") != nullptr)
        return;
    GdkDisplay* display = gdk_display_get_default();
    std::string why;
    bool gpu = DisplayDrawsWithGpu(display != nullptr && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display)
                                                                                      : nullptr,
                                   why);
    TraceLog(u"[MC] Pages are drawn %ls compositing: %ls", gpu ? u"with" : u"without", WideText(why.c_str()).Text());
    if (!gpu)
        g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
}

// One context for every view of the process (one network process, one cookie store).
WebKitWebContext* SharedContext()
{
    static WebKitWebContext* context = [] {
        ChooseCompositing();
        Shared& shared = Storage();
        WebKitWebsiteDataManager* manager;
        if (shared.mStorageSet) {
            // Cookies hold the user's sessions: the folders are the user's alone.
            for (const std::string& folder : {shared.mData, shared.mCache}) {
                if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
                    TraceLog(u"[MC] Cannot create the browser folder %ls", WideText(folder.c_str()).Text());
            }
            gchar* cookieFolder = g_path_get_dirname(shared.mCookies.c_str());
            g_mkdir_with_parents(cookieFolder, 0700);
            g_free(cookieFolder);
            manager = webkit_website_data_manager_new("base-data-directory", shared.mData.c_str(),
                                                      "base-cache-directory", shared.mCache.c_str(), nullptr);
            webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                         shared.mCookies.c_str(),
                                                         WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
        } else {
            // Nobody said where: keep nothing on disk rather than in a folder nobody cleans.
            manager = webkit_website_data_manager_new_ephemeral();
        }
        WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(manager);
        shared.mDataManager = manager;  // the context holds it as long as the process runs
        g_object_unref(manager);
        // The pages are the operator's, their frames anyone's: their processes get no more of
        // the system than they need.
        if (std::string refusal = SandboxRefusal(); refusal.empty())
            webkit_web_context_set_sandbox_enabled(made, TRUE);
        else
            TraceLog(u"[MC] Pages run without the browser's sandbox: %ls", WideText(refusal.c_str()).Text());
        return made;
    }();
    return context;
}

std::string HexColour(_dword colour)
{
    char text[8];
    g_snprintf(text, sizeof(text), "#%06x", unsigned(colour & 0xFFFFFF));
    return text;
}

void ReplaceAll(std::string& text, std::string_view from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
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

// The origin a bridge message came from, and its ancestors' (innermost first), all the operator's.
bool FromOperator(JSCValue* message)
{
    const std::set<std::string>& origins = Storage().mOrigins;
    auto known = [&](JSCValue* value) {
        if (value == nullptr || !jsc_value_is_string(value))
            return false;
        char* text = jsc_value_to_string(value);
        bool found = origins.count(text) > 0;
        g_free(text);
        return found;
    };
    JSCValue* origin = Property(message, "o");
    JSCValue* ancestors = Property(message, "a");
    bool trusted = known(origin) && ancestors != nullptr && jsc_value_is_array(ancestors);
    ForEachItem(ancestors, _MAX_FRAME_DEPTH + 1, [&](JSCValue* item) { trusted = trusted && known(item); });
    for (JSCValue* value : {origin, ancestors})
        if (value != nullptr)
            g_object_unref(value);
    return trusted;
}

// A destroyed GTK 3 container destroys only the children it was given: the browser also holds an
// internal one (the text view through which it reads the desktop's key bindings) that nothing
// destroys, and that keeps about 17 KiB for every browser made and dropped. Destroyed first, it
// goes with the browser.
void DestroyChildren(GtkWidget* browser)
{
    GList* children = nullptr;
    gtk_container_forall(GTK_CONTAINER(browser), +[](GtkWidget* child, gpointer list) {
        *static_cast<GList**>(list) = g_list_prepend(*static_cast<GList**>(list), g_object_ref(child));
    }, &children);
    for (GList* child = children; child != nullptr; child = child->next) {
        gtk_widget_destroy(GTK_WIDGET(child->data));
        g_object_unref(child->data);
    }
    g_list_free(children);
}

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

    // The operator's origins changed: the page-world script is made again for the next documents.
    void InstallExternalScript();

private:
    enum class LoadPhase { _NONE, _STARTED, _COMMITTED };
    // The error page: being loaded in place of the failed page, then shown until the next load.
    enum class ErrorPage { _NONE, _LOADING, _SHOWN };
    using FramePath = std::vector<int>;

    void MakeView();
    void Post(_dword message, std::function<void(ReportedPage&)> change);
    void OnLoadChanged(WebKitLoadEvent event);
    void OnErrorPageLoadChanged(WebKitLoadEvent event);
    bool OnLoadFailed(const char* uri, GError* error);
    void OnProcessTerminated(WebKitWebProcessTerminationReason reason);
    void OnNetworkChanged(bool available);
    void OnDocumentStart();
    void OnScriptMessage(JSCValue* message);
    void OnCall(StringPtr name, StringPtr argument);
    void OnFrameParams(JSCValue* path, JSCValue* elements, bool trusted);
    Array<PageParam> CollectParams() const;
    // Shows the error page for the address with the reason in the player's words.
    void ShowErrorPage(const std::string& address, const char* reason);
    void LeaveErrorPage();
    void Retry();

    static void LoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static void ProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static void NetworkChanged(GNetworkMonitor*, gboolean available, gpointer self);
    static void ScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static gboolean ScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean ContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self);
    static GtkWidget* CreateWindow(WebKitWebView*, WebKitNavigationAction* action, gpointer self);

    WebViewEvents mEvents;
    GtkWidget* mBox = nullptr;
    WebKitUserContentManager* mContent = nullptr;
    WebKitUserScript* mExternalScript = nullptr;
    WebKitWebView* mView = nullptr;
    _dword mFeatures = _PAGE_ALL_FEATURES;
    LoadPhase mPhase = LoadPhase::_NONE;
    bool mDocumentStarted = false;  // the committed document's scripts began
    bool mEarlyStart = false;       // its start message came before the commit
    bool mFailed = false;           // load-failed was reported; the finish that follows is not
    const char* mFailure = nullptr; // ... and the error page is to show this reason after it
    std::string mFailedAddress;
    ErrorPage mErrorPage = ErrorPage::_NONE;
    guint mRetrySource = 0;
    int mFailures = 0;              // loads that failed since the last one that did not
    bool mReloadedAfterCrash = false;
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
    WebKitUserScript* script = webkit_user_script_new_for_world(_BRIDGE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                                _BRIDGE_WORLD, nullptr, nullptr);
    webkit_user_content_manager_add_script(mContent, script);
    webkit_user_script_unref(script);
    InstallExternalScript();
    g_signal_connect(mContent, "script-message-received::vexel", G_CALLBACK(ScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler_in_world(mContent, _HANDLER, _BRIDGE_WORLD);
    g_signal_connect(g_network_monitor_get_default(), "network-changed", G_CALLBACK(NetworkChanged), this);
    Storage().mViews.insert(this);
}

WebKitPageView::~WebKitPageView()
{
    Storage().mViews.erase(this);
    g_signal_handlers_disconnect_by_data(g_network_monitor_get_default(), this);
    if (mRetrySource != 0)
        g_source_remove(mRetrySource);
    if (mView != nullptr) {
        g_signal_handlers_disconnect_by_data(mView, this);
        DestroyChildren(GTK_WIDGET(mView));
        g_object_unref(mView);
    }
    g_signal_handlers_disconnect_by_data(mContent, this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(mContent, _HANDLER, _BRIDGE_WORLD);
    if (mExternalScript != nullptr)
        webkit_user_script_unref(mExternalScript);
    g_object_unref(mContent);
    gtk_widget_destroy(mBox);
    g_object_unref(mBox);
}

void WebKitPageView::InstallExternalScript()
{
    if (mExternalScript != nullptr) {
        webkit_user_content_manager_remove_script(mContent, mExternalScript);
        webkit_user_script_unref(mExternalScript);
    }
    std::string origins = "[";
    for (const std::string& origin : Storage().mOrigins)
        origins += (origins.size() > 1 ? ",\"" : "\"") + origin + "\"";
    origins += "]";
    std::string source = _EXTERNAL_SCRIPT;
    ReplaceAll(source, "ORIGINS", origins);
    mExternalScript = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(mContent, mExternalScript);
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
    g_signal_connect(mView, "web-process-terminated", G_CALLBACK(ProcessTerminated), this);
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
    std::string address = NarrowText(url);
    // The core goes only where the operator's script or server said.
    if (std::string origin = OriginOf(address.c_str()); !origin.empty() && Storage().mOrigins.insert(origin).second)
        for (WebKitPageView* view : Storage().mViews)
            view->InstallExternalScript();
    MakeView();
    LeaveErrorPage();
    webkit_web_view_load_uri(mView, address.c_str());
    return true;
}

bool WebKitPageView::Reload()
{
    if (mView == nullptr)
        return false;
    if (mErrorPage != ErrorPage::_NONE) {
        Retry();
        return true;
    }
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
    if (mErrorPage == ErrorPage::_LOADING) {
        OnErrorPageLoadChanged(event);
        return;
    }
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        // A load from the error page (its button) ends it.
        LeaveErrorPage();
        mPhase = LoadPhase::_STARTED;
        mDocumentStarted = false;
        mEarlyStart = false;
        mFailed = false;
        mFailure = nullptr;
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
        if (mFailed) {
            if (mFailure != nullptr)
                ShowErrorPage(mFailedAddress, mFailure);
            break;
        }
        if (mPhase == LoadPhase::_NONE)
            break;
        // The core counts on the start of the page's scripts before the end of its load.
        if (mPhase == LoadPhase::_COMMITTED && !mDocumentStarted)
            OnDocumentStart();
        mPhase = LoadPhase::_NONE;
        mFailures = 0;
        mReloadedAfterCrash = false;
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

// The error page's own load is not the page's: the core hears only that a document completed
// (so that it shows the window), and the failed page's address and params stay what they were.
void WebKitPageView::OnErrorPageLoadChanged(WebKitLoadEvent event)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    mErrorPage = ErrorPage::_SHOWN;
    Post(_MSG_PAGE_FINISHED, [](ReportedPage& page) { page.mReadyState = PageReadyState::_COMPLETE; });
}

// The player's words for why a page did not come; null when nothing went wrong that a player
// needs to see (the load was stopped or replaced).
const char* FailureReason(GError* error)
{
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
        return nullptr;
    if (!g_network_monitor_get_network_available(g_network_monitor_get_default()))
        return "This computer is not connected to the network. The page comes back by itself once it is.";
    if (error->domain == G_TLS_ERROR)
        return "The server's security certificate was refused, so the connection was not made.";
    if (error->domain == WEBKIT_NETWORK_ERROR || error->domain == G_IO_ERROR || error->domain == G_RESOLVER_ERROR)
        return "The game's server is not answering. It may be busy or down for maintenance.";
    return "The page cannot be shown.";
}

bool WebKitPageView::OnLoadFailed(const char* uri, GError* error)
{
    std::string address = uri != nullptr ? uri : "";
    TraceLog(u"[MC] Page load of %ls failed: %ls", LogURL(WideText(address.c_str())).Text(), WideText(error->message).Text());
    mFailed = true;
    mPhase = LoadPhase::_NONE;
    mFailure = FailureReason(error);
    mFailedAddress = address;
    Post(_MSG_PAGE_FAILED, [](ReportedPage& page) { page.mReadyState = PageReadyState::_COMPLETE; });
    // Handled: the browser's own error page is never shown; the error page comes after the finish.
    return true;
}

void WebKitPageView::ShowErrorPage(const std::string& address, const char* reason)
{
    if (mRetrySource != 0)
        g_source_remove(mRetrySource);
    const Shared& shared = Storage();
    guint wait = _FIRST_RETRY_SECONDS << std::min(mFailures, 5);
    wait = std::min(wait, _LAST_RETRY_SECONDS);
    mFailures++;
    std::string page = shared.mErrorPage.empty() ? _ERROR_PAGE : shared.mErrorPage;
    gchar* escaped = g_markup_escape_text(reason, -1);
    ReplaceAll(page, "{{reason}}", escaped);
    g_free(escaped);
    ReplaceAll(page, "{{seconds}}", std::to_string(wait));
    ReplaceAll(page, "{{background}}", HexColour(shared.mErrorBackground));
    ReplaceAll(page, "{{text}}", HexColour(shared.mErrorText));
    TraceLog(u"[MC] Error page shown, next try in %d s", int(wait));
    mFailedAddress = address;
    mErrorPage = ErrorPage::_LOADING;
    mRetrySource = g_timeout_add_seconds(wait, +[](gpointer self) -> gboolean {
        auto* view = static_cast<WebKitPageView*>(self);
        view->mRetrySource = 0;
        view->Retry();
        return G_SOURCE_REMOVE;
    }, this);
    webkit_web_view_load_alternate_html(mView, page.c_str(), address.c_str(), nullptr);
}

void WebKitPageView::LeaveErrorPage()
{
    if (mRetrySource != 0)
        g_source_remove(mRetrySource);
    mRetrySource = 0;
    mErrorPage = ErrorPage::_NONE;
}

void WebKitPageView::Retry()
{
    std::string address = mFailedAddress;
    LeaveErrorPage();
    if (!address.empty())
        webkit_web_view_load_uri(mView, address.c_str());
}

void WebKitPageView::OnNetworkChanged(bool available)
{
    if (available && mErrorPage == ErrorPage::_SHOWN) {
        TraceLog(u"[MC] The network is back: the page loads again");
        Retry();
    }
}

// A web process that died is reloaded once; dying again, or before its page ever finished, shows
// the error page.
void WebKitPageView::OnProcessTerminated(WebKitWebProcessTerminationReason reason)
{
    const char16_t* why = reason == WEBKIT_WEB_PROCESS_CRASHED                   ? u"it crashed"
                          : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? u"it ran out of memory"
                                                                                : u"it was ended";
    const char* uri = webkit_web_view_get_uri(mView);
    std::string address = mErrorPage != ErrorPage::_NONE ? mFailedAddress : uri != nullptr ? uri : "";
    bool reload = !mReloadedAfterCrash && !address.empty();
    TraceLog(u"[MC] The page's web process ended (%ls), %ls", why, reload ? u"reloading" : u"showing the error page");
    mPhase = LoadPhase::_NONE;
    if (reload) {
        mReloadedAfterCrash = true;
        LeaveErrorPage();
        webkit_web_view_load_uri(mView, address.c_str());
    } else {
        ShowErrorPage(address, "The page stopped working. It is loaded again shortly.");
    }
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
    // The error page's own document is none of the page's.
    if (mErrorPage != ErrorPage::_NONE)
        return;
    JSCValue* kindValue = Property(message, "k");
    String kind = TextOf(kindValue);
    if (kindValue != nullptr)
        g_object_unref(kindValue);
    if (kind == u"start") {
        JSCValue* top = Property(message, "t");
        if (top != nullptr && jsc_value_is_boolean(top) && jsc_value_to_boolean(top))
            OnDocumentStart();
        if (top != nullptr)
            g_object_unref(top);
        return;
    }
    bool trusted = FromOperator(message);
    if (kind == u"params") {
        JSCValue* path = Property(message, "p");
        JSCValue* elements = Property(message, "e");
        OnFrameParams(path, elements, trusted);
        for (JSCValue* value : {path, elements})
            if (value != nullptr)
                g_object_unref(value);
    } else if (kind == u"call" && trusted) {
        JSCValue* name = Property(message, "n");
        JSCValue* argument = Property(message, "x");
        OnCall(TextOf(name), TextOf(argument));
        for (JSCValue* value : {name, argument})
            if (value != nullptr)
                g_object_unref(value);
    }
}

void WebKitPageView::OnCall(StringPtr name, StringPtr argument)
{
    if (name == u"getNewMsg") {
        mEvents.mSendToTopLevel(_MSG_NEW_IM_MESSAGE, 0, 0);
    } else if (name == u"getGsName" || name == u"consoleMsg") {
        bool serverName = name == u"getGsName";
        String text = argument;
        mEvents.mSendToTopLevel(serverName ? _MSG_PAGE_SERVER_NAME : _MSG_PAGE_LOG, std::uintptr_t(text.Text()),
                                serverName ? 1 : 0);
    }
}

void WebKitPageView::OnFrameParams(JSCValue* pathValue, JSCValue* elements, bool trusted)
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
    // A frame that went to another origin keeps nothing of what it had.
    if (!trusted) {
        mFrameParams.erase(path);
        return;
    }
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

// Frames in tree order: a frame's path sorts after its parent's and before its next sibling's. A
// name that a document nearer the top (or earlier) gave is not taken from a later frame, so the
// top document's values win.
Array<PageParam> WebKitPageView::CollectParams() const
{
    PageParams all;
    std::set<std::u16string> given;
    for (const auto& [path, frame] : mFrameParams) {
        std::set<std::u16string> names;
        for (const PageParam& pair : frame.Pairs()) {
            if (given.count(pair.mName.Text()) > 0)
                continue;
            names.insert(pair.mName.Text());
            all.Add(pair.mName, pair.mValue);
        }
        given.insert(names.begin(), names.end());
    }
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
    return static_cast<WebKitPageView*>(self)->OnLoadFailed(uri, error);
}

void WebKitPageView::ProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self)
{
    static_cast<WebKitPageView*>(self)->OnProcessTerminated(reason);
}

void WebKitPageView::NetworkChanged(GNetworkMonitor*, gboolean available, gpointer self)
{
    static_cast<WebKitPageView*>(self)->OnNetworkChanged(available);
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

struct CookieQuery {
    std::function<void(const Array<PageCookie>&)> mAnswer;
};

void CookiesReady(GObject* manager, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CookieQuery> query(static_cast<CookieQuery*>(data));
    GError* error = nullptr;
    GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error);
    Array<PageCookie> cookies;
    if (error != nullptr) {
        TraceLog(u"[MC] Cannot read the browser's cookies: %ls", WideText(error->message).Text());
        g_error_free(error);
    }
    for (GList* item = list; item != nullptr; item = item->next) {
        auto* cookie = static_cast<SoupCookie*>(item->data);
        cookies.Append(PageCookie{WideText(soup_cookie_get_name(cookie)), WideText(soup_cookie_get_value(cookie))});
        soup_cookie_free(cookie);
    }
    g_list_free(list);
    query->mAnswer(cookies);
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
    Shared& shared = Storage();
    shared.mStorageSet = true;
    shared.mData = NativePath(dataDirectory);
    shared.mCookies = NativePath(cookieFile);
    shared.mCache = NativePath(cacheDirectory);
}

void GtkWebView::SetOperatorOrigins(const Array<String>& addresses)
{
    Shared& shared = Storage();
    for (const String& address : addresses)
        if (std::string origin = OriginOf(NarrowText(address).c_str()); !origin.empty())
            shared.mOrigins.insert(origin);
    for (WebKitPageView* view : shared.mViews)
        view->InstallExternalScript();
}

void GtkWebView::SetErrorLook(_dword background, _dword text, StringPtr operatorPage)
{
    Shared& shared = Storage();
    shared.mErrorBackground = background;
    shared.mErrorText = text;
    shared.mErrorPage = NarrowText(operatorPage);
}

void GtkWebView::SetCompositing(bool on)
{
    // Read by the browser when it makes its first view; the player's choice wins over the machine's.
    Storage().mCompositingChosen = true;
    if (!on)
        g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
}

bool GtkWebView::QueryCookies(StringPtr url, std::function<void(const Array<PageCookie>&)> answer)
{
    if (!answer || url.IsEmpty())
        return false;
    SharedContext();
    WebKitCookieManager* manager = webkit_website_data_manager_get_cookie_manager(Storage().mDataManager);
    webkit_cookie_manager_get_cookies(manager, NarrowText(url).c_str(), nullptr, CookiesReady,
                                      new CookieQuery{std::move(answer)});
    return true;
}

} // namespace Vexel
