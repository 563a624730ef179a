// Real pages in a real browser: a loopback web site on a chosen 127.x address, a page view inside a
// plain GtkWindow that records what the view tells its window, and a loop that runs GLib until a
// condition holds.
#pragma once

#include "ui/gtk/gtk_web_view.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VexelTest {

// Runs the GLib main context until the condition holds; false after the bound (only a broken
// build waits that long).
bool RunUntil(const std::function<bool()>& condition, int boundMs = 30000);

// A web site on one loopback address; pages are served as text/html.
class TestSite {
public:
    // Port 0: any free one.
    explicit TestSite(const std::string& address = "127.0.0.1", int port = 0);
    ~TestSite();

    // With setCookie, the answer sets that cookie (a Set-Cookie header's text).
    void Page(const std::string& path, const std::string& html, const std::string& setCookie = "");
    // Answers only when Release is called (or the site stops).
    void StallingPage(const std::string& path);
    void Release();
    std::string Url(const std::string& path) const;
    int Requests(const std::string& path) const;
    int Port() const { return mPort; }

private:
    httplib::Server mServer;
    std::string mAddress;
    int mPort = 0;
    std::thread mThread;
    mutable std::mutex mLock;
    std::condition_variable mReleased;
    bool mRelease = false;
    std::map<std::string, int> mRequests;
};

struct SentMessage {
    Vexel::_dword mMessage;
    std::u16string mText;  // wparam as text for 1225 and 1226
    std::intptr_t mLParam;
};

// A page view in a shown top-level GtkWindow. Page events are taken as soon as they are posted.
class PageFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Navigates and runs until the load ended (finished or failed).
    bool Load(const std::string& url);
    bool WaitForEvent(Vexel::_dword message, std::size_t count = 1);
    std::size_t EventCount(Vexel::_dword message) const;
    // Runs until the page sent a console message (window.external.consoleMsg) with this text.
    bool WaitForConsole(const std::u16string& text);
    std::vector<std::u16string> ConsoleTexts() const;
    // The browser widget inside the view's box.
    GtkWidget* Browser() const;
    // The text a script gives in the browser's current document ("" when it fails).
    std::string Evaluate(const std::string& script);

    GtkWidget* mWindow = nullptr;
    std::unique_ptr<Vexel::GtkWebView> mView;
    std::vector<Vexel::_dword> mEvents;
    std::vector<SentMessage> mSent;
};

std::string Html(const std::string& body);

// The browser's web processes among this process's descendants.
std::vector<pid_t> WebProcesses();

// Runs GLib until the X server shows the widget's window (viewable): input sent to it from then on
// reaches it.
bool WaitUntilViewable(GtkWidget* widget);
// Real input through the X server (XTest): a click at a point of the widget, a key press and release.
void Click(GtkWidget* widget, int x, int y, unsigned button);
void PressKey(GtkWidget* widget, unsigned keysym);

} // namespace VexelTest
