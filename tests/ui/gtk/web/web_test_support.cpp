/*
 * Gives the browser tests a display, storage, a local HTTP server, fake X input and a web view
 * whose callbacks are kept in lists. Waiting goes through RunUntil, which turns the default GLib
 * loop on the calling thread, so the view's callbacks arrive while a test waits. TestSite answers
 * on server threads and shares its request counts and release flag with the test under one lock.
 * In the fixture, SetUp must have made the view before a page is loaded or a script evaluated.
 */
#include "ui/gtk/web/web_test_support.h"

#include "support/test_support.h"
#include "ui/gtk/toolkit_log_check.h"
#include "ui/gtk/x_window_facts.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdlib>

namespace VexelTest {

namespace {

// GTK on the X display of xvfb-run; the browser's storage in a folder of the run (or the one a
// parent test process hands down, so that a second process sees the first one's cookies).
class WebEnvironment : public ::testing::Environment {
public:
    // The order matters: the log check goes in before GTK can log, and the backend is chosen
    // before GTK opens a display. It must be X11 because the input and visibility helpers below
    // call Xlib.
    void SetUp() override
    {
        FailTestsOnToolkitComplaints();
        gdk_set_allowed_backends("x11");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display: run under xvfb-run -a";
        std::string folder;
        if (const char* given = std::getenv("VEXEL_WEB_TEST_STORAGE")) {
            folder = given;
        } else {
            // Only the process that makes the folder owns it; in a child that was handed one,
            // mStorage stays null. The variable is what a child process inherits.
            mStorage = std::make_unique<TempDir>();
            folder = mStorage->Path().string();
            setenv("VEXEL_WEB_TEST_STORAGE", folder.c_str(), 1);
        }
        Vexel::GtkWebView::SetStorage(Wide(folder + "/data").c_str(), Wide(folder + "/data/cookies.txt").c_str(),
                                      Wide(folder + "/cache").c_str());
    }

private:
    std::unique_ptr<TempDir> mStorage;
};

// Registered while statics are initialized, before the tests run. GoogleTest owns the object and
// deletes it; the variable exists just to make the call.
[[maybe_unused]] ::testing::Environment* const sEnvironment = ::testing::AddGlobalTestEnvironment(new WebEnvironment);

// Staying installed keeps the loop waking; a single tick would leave later blocking iterations
// without an end.
gboolean WakeUp(gpointer)
{
    return G_SOURCE_CONTINUE;
}

} // namespace

// Returns the last answer of the condition, which is asked once before the loop turns, so one that
// already holds costs no wait. With a bound of 1000 ms and an idle loop, false comes back at the
// first tick after 1000 ms, about 1050 at the latest.
bool RunUntil(const std::function<bool()>& condition, int boundMs)
{
    // The loop blocks until something happens; the tick only lets it look at the bound.
    guint tick = g_timeout_add(50, WakeUp, nullptr);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    bool held = condition();
    while (!held && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        held = condition();
    }
    g_source_remove(tick);
    return held;
}

TestSite::TestSite(const std::string& address, int port) : mAddress(address)
{
    // One request per connection: a connection the browser keeps open would hold up the stop.
    mServer.set_keep_alive_max_count(1);
    // Port 0 lets the system pick a free one. Binding happens before the thread starts, so Url has
    // the port once the constructor returns.
    if (port == 0)
        mPort = mServer.bind_to_any_port(address.c_str());
    else if (mServer.bind_to_port(address.c_str(), port))
        mPort = port;
    mThread = std::thread([this] { mServer.listen_after_bind(); });
    // A stop before the loop runs would be lost and the loop would never end.
    WaitUntil([this] { return mServer.is_running(); });
}

// Stalled handlers are let go first: one still waiting would keep the server from finishing, and
// the join would hang.
TestSite::~TestSite()
{
    Release();
    mServer.stop();
    mThread.join();
}

void TestSite::Page(const std::string& path, const std::string& html, const std::string& setCookie)
{
    mServer.Get(path, [this, path, html, setCookie](const httplib::Request&, httplib::Response& response) {
        if (!setCookie.empty())
            response.set_header("Set-Cookie", setCookie);
        {
            std::lock_guard<std::mutex> lock(mLock);
            mRequests[path]++;
        }
        // Without this the browser could answer a repeated load from its cache, and Requests would
        // count too few.
        response.set_header("Cache-Control", "no-store");
        response.set_content(html, "text/html; charset=utf-8");
    });
}

// The request is counted on arrival, so Requests already sees it while the answer is held back.
// The wait gives up mLock as it sleeps, which lets Release and Requests take it. The release flag
// is not set back, so later requests are answered at once.
void TestSite::StallingPage(const std::string& path)
{
    mServer.Get(path, [this, path](const httplib::Request&, httplib::Response& response) {
        std::unique_lock<std::mutex> lock(mLock);
        mRequests[path]++;
        mReleased.notify_all();
        mReleased.wait(lock, [this] { return mRelease; });
        response.set_content(Html("late"), "text/html");
    });
}

void TestSite::Release()
{
    std::lock_guard<std::mutex> lock(mLock);
    mRelease = true;
    mReleased.notify_all();
}

std::string TestSite::Url(const std::string& path) const
{
    return "http://" + mAddress + ":" + std::to_string(mPort) + path;
}

int TestSite::Requests(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mLock);
    auto found = mRequests.find(path);
    return found != mRequests.end() ? found->second : 0;
}

bool WaitUntilViewable(GtkWidget* widget)
{
    // A widget without a window yet counts as not viewable, not as a failure.
    return RunUntil([&] {
        // The nearest window of the server's own: GDK draws the others inside it.
        GdkWindow* window = gtk_widget_get_window(widget);
        while (window != nullptr && !gdk_window_has_native(window))
            window = gdk_window_get_parent(window);
        return window != nullptr &&
               Viewable(GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(widget)), gdk_x11_window_get_xid(window));
    });
}

// Takes x and y from the widget's corner. With the window at 100,50 on the screen and the widget
// at 10,20 in it, a click at 5,5 lands on 115,75. The flush only sends the input; its effect shows
// once the loop has run.
void Click(GtkWidget* widget, int x, int y, unsigned button)
{
    Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(widget));
    int left = 0, top = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &left, &top);
    GtkAllocation place;
    gtk_widget_get_allocation(widget, &place);
    XTestFakeMotionEvent(display, -1, left + place.x + x, top + place.y + y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
}

// The key goes to whatever has the keyboard focus; the widget only supplies the display. No
// modifier is pressed, so a keysym that needs Shift arrives as its key's unshifted one.
void PressKey(GtkWidget* widget, unsigned keysym)
{
    Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(widget));
    KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}

std::vector<pid_t> WebProcesses()
{
    // Parent of every process, then the descendants of this one named as the browser names them.
    std::map<pid_t, std::pair<pid_t, std::string>> processes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        pid_t pid = std::atoi(entry.path().filename().c_str());
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Skips entries that are not processes ("self" reads as 0) and processes that ended since
        // the folder was listed.
        if (pid <= 0 || !std::getline(stat, line))
            continue;
        // The name may itself hold spaces and brackets, so it ends at the last one. In "42 (a b) S
        // 7" the bracket closes at index 7 and the parent, 7, starts four further on, at 11.
        std::size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
            continue;
        pid_t parent = std::atoi(line.c_str() + close + 4);
        processes[pid] = {parent, line.substr(open + 1, close - open - 1)};
    }
    std::vector<pid_t> found;
    for (const auto& [pid, info] : processes) {
        // Linux cuts this name to 15 characters, hence the missing last letter.
        if (info.second.rfind("WebKitWebProces", 0) != 0)
            continue;
        // Climbs through the parents, so a helper process in between does not hide a descendant. A
        // parent that is not in the map gives 0 and ends the climb.
        for (pid_t up = info.first; up > 1; up = processes.count(up) ? processes[up].first : 0)
            if (up == getpid()) {
                found.push_back(pid);
                break;
            }
    }
    return found;
}

std::string PageFixture::Evaluate(const std::string& script)
{
    struct Result {
        bool mDone = false;
        std::string mText;
    } result;
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(Browser()), script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* async, gpointer data) {
            auto* result = static_cast<Result*>(data);
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), async, nullptr);
            if (value != nullptr) {
                char* text = jsc_value_to_string(value);
                result->mText = text;
                g_free(text);
                g_object_unref(value);
            }
            // Set even when the script failed, so an error gives an empty text at once instead of
            // using up the bound.
            result->mDone = true;
        },
        &result);
    RunUntil([&] { return result.mDone; });
    return result.mText;
}

std::string Html(const std::string& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>";
}

void PageFixture::SetUp()
{
    mWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(mWindow), 400, 300);
    Vexel::WebViewEvents events;
    // Applies the change on the spot, right after noting the message, where a window system would
    // put it through its queue.
    events.mPostPageEvent = [this](Vexel::_dword message, std::function<void()> change) {
        mEvents.push_back(message);
        change();
    };
    events.mSendToTopLevel = [this](Vexel::_dword message, std::uintptr_t wparam, std::intptr_t lparam) {
        std::u16string text;
        if (wparam != 0)
            text = reinterpret_cast<const char16_t*>(wparam);
        mSent.push_back(SentMessage{message, text, lparam});
        return std::intptr_t(0);
    };
    mView = Vexel::GtkWebView::Create(events);
    ASSERT_NE(mView, nullptr);
    gtk_container_add(GTK_CONTAINER(mWindow), mView->Widget());
    gtk_widget_show_all(mWindow);
}

void PageFixture::TearDown()
{
    // The view goes before the window that holds its widget. A test may have dropped it already; a
    // second reset does nothing.
    mView.reset();
    gtk_widget_destroy(mWindow);
}

// True means the load ended, whether finished or failed. Ends are counted beforehand, so after two
// earlier loads it waits for a third end and an old one cannot satisfy it.
bool PageFixture::Load(const std::string& url)
{
    std::size_t ended = EventCount(Vexel::_MSG_PAGE_FINISHED) + EventCount(Vexel::_MSG_PAGE_FAILED);
    if (!mView->Navigate(Wide(url).c_str()))
        return false;
    return RunUntil([&] {
        return EventCount(Vexel::_MSG_PAGE_FINISHED) + EventCount(Vexel::_MSG_PAGE_FAILED) > ended;
    });
}

// The count runs from SetUp, not from this call: to wait for a second event, pass 2.
bool PageFixture::WaitForEvent(Vexel::_dword message, std::size_t count)
{
    return RunUntil([&] { return EventCount(message) >= count; });
}

std::size_t PageFixture::EventCount(Vexel::_dword message) const
{
    std::size_t count = 0;
    for (Vexel::_dword event : mEvents)
        count += event == message ? 1 : 0;
    return count;
}

// Looks through everything recorded so far, so a text that came before the call counts too; it
// must match in full.
bool PageFixture::WaitForConsole(const std::u16string& text)
{
    return RunUntil([&] {
        for (const SentMessage& sent : mSent)
            if (sent.mMessage == 1226 && sent.mText == text)
                return true;
        return false;
    });
}

std::vector<std::u16string> PageFixture::ConsoleTexts() const
{
    std::vector<std::u16string> texts;
    for (const SentMessage& sent : mSent)
        if (sent.mMessage == 1226)
            texts.push_back(sent.mText);
    return texts;
}

// Only the list is freed; the child still belongs to its container, so the caller must not release
// it. An empty container gives null.
GtkWidget* PageFixture::Browser() const
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(mView->Widget()));
    GtkWidget* browser = children != nullptr ? GTK_WIDGET(children->data) : nullptr;
    g_list_free(children);
    return browser;
}

} // namespace VexelTest
