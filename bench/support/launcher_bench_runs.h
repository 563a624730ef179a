// The programs the launcher benchmarks start against one demo site on loopback: the real launcher
// (the end-to-end tests' LauncherRun) and the minimal WebKitGTK program, each in a home of its own
// and timed from the moment it was started.
#pragma once

#include "e2e/demo_site_run.h"
#include "e2e/launcher_run.h"
#include "e2e/login_page.h"
#include "support/test_support.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VexelBench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The demo site with the signed sample loader, offering the built launcher for self-update (the
// same program: no update is due).
class BenchSite {
public:
    bool Start();
    // Start for a run that plays the signed sample game: "" when started, else why it cannot be
    // (the build does not trust the example key, or the site did not start).
    std::string StartForGame();
    std::string Url(const std::string& path) const { return mSite.Url(path); }
    // A fresh, empty directory for one program's home.
    std::filesystem::path NewHome();

private:
    VexelTest::TempDir mDir;
    VexelTest::DemoSiteRun mSite;
    int mHomes = 0;
};

// The real launcher, on the display (GTK) or with leading arguments such as "--headless".
class TimedLauncher {
public:
    explicit TimedLauncher(const std::filesystem::path& home) : mRun(home, "vexeldemo") {}
    ~TimedLauncher() { Stop(); }
    bool Start(const BenchSite& site, const std::vector<std::string>& arguments = {});
    // Waits for a trace line holding the text; its milliseconds since the start, or -1.
    double WaitForTrace(const std::string& text);
    pid_t Pid() { return mRun.Process().Pid(); }
    VexelTest::LauncherRun& Run() { return mRun; }
    // Ends it and waits for the browser processes it started to end too.
    void Stop();

private:
    VexelTest::LauncherRun mRun;
    Clock::time_point mStart;
};

// One window with one WebKitGTK view opening the page: the least a program does to show it. The
// environment given is added to the program's (WebKitGTK's drawing switches, say).
class MinimalWebView {
public:
    explicit MinimalWebView(const std::filesystem::path& home, std::map<std::string, std::string> environment = {})
        : mHome(home), mEnvironment(std::move(environment))
    {
    }
    ~MinimalWebView() { Stop(); }
    bool Start(const std::string& url);
    // Waits for the page's load to finish; milliseconds since the start, or -1.
    double WaitLoaded();
    pid_t Pid() const { return mProcess.Pid(); }
    bool Running() { return mProcess.Running(); }
    void Stop();

private:
    std::filesystem::path mHome;
    std::map<std::string, std::string> mEnvironment;
    VexelTest::ChildProcess mProcess;
    Clock::time_point mStart;
};

// Chromium showing the page alone in an application window of the page's size: the browser the
// launcher is compared with, where it is installed.
class ChromiumPage {
public:
    explicit ChromiumPage(const std::filesystem::path& home) : mHome(home) {}
    ~ChromiumPage() { Stop(); }
    // The program, or "" when none is installed.
    static std::string Program();
    bool Start(const std::string& url);
    bool Running() { return mProcess.Running(); }
    void Stop();

private:
    std::filesystem::path mHome;
    VexelTest::ChildProcess mProcess;
};

// Where the login page is: the built-in skin's login window and the page in it, and the minimal
// program's window, which is the page.
struct PagePlace {
    int mWindowWidth, mWindowHeight, mPageX, mPageY;
};
inline constexpr PagePlace _LAUNCHER_LOGIN = {VexelTest::_LAUNCHER_WIDTH, VexelTest::_LAUNCHER_HEIGHT, VexelTest::_LOGIN_X,
                                             VexelTest::_LOGIN_Y};
inline constexpr PagePlace _MINIMAL_PAGE = {VexelTest::_LOGIN_WIDTH, VexelTest::_LOGIN_HEIGHT, 0, 0};

// Clicks the login page's name field of the program's window, as a player about to type (on a
// display without a window manager the window under the pointer has the keyboard focus, so the
// field's caret blinks as on a desktop); false when the window does not show.
bool ClickNameField(pid_t pid, const PagePlace& place);

// The CPU each group of processes used over the same window of wall time, in per cent of one core.
std::vector<double> CpuPercent(const std::vector<std::vector<pid_t>>& groups, std::chrono::seconds window);

// The median of the figures (0 for none).
double Median(std::vector<double> figures);

} // namespace VexelBench
