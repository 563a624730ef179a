/*
 * Starts the programs under measurement, times them from launch and ends them together with the
 * browser processes they spawned. Start on the launcher and the minimal view stores the clock just
 * before the process is created, and the later wait watches a file the program writes and returns
 * the milliseconds since then, so Start has to come first. Each Stop goes through one helper,
 * which the destructors reach too. The remaining functions click in the login page and turn raw
 * CPU times and samples into figures.
 */
#include "support/launcher_bench_runs.h"

#include "e2e/e2e_paths.h"
#include "support/file_watch.h"
#include "e2e/x_display.h"
#include "support/process_probe.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <thread>

namespace VexelBench {

namespace fs = std::filesystem;

namespace {

// The next program measured must not share the processor with the last one's browser processes.
void StopWithHelpers(VexelTest::ChildProcess& process)
{
    // The destructors call Stop again after an explicit one; this return makes the second call do
    // nothing.
    if (!process.Running())
        return;
    // The list is taken while the parent still runs: once it has ended, its children get another
    // parent and can't be traced from its pid.
    std::vector<pid_t> helpers = Descendants(process.Pid(), "");
    process.Stop();
    WaitUntilGone(helpers);
}

// A program's own home, so that no cache or profile of an earlier run is found.
std::map<std::string, std::string> HomeEnvironment(const fs::path& home)
{
    return {
        {"HOME", home.string()},
        {"XDG_DATA_HOME", (home / ".local/share").string()},
        {"XDG_CONFIG_HOME", (home / ".config").string()},
        {"XDG_CACHE_HOME", (home / ".cache").string()},
    };
}

} // namespace

bool BenchSite::Start()
{
    VexelTest::SiteOptions options;
    options.mData = VexelTest::_DEMO_SITE_DATA;
    options.mLauncher = VexelTest::_VEXEL_LAUNCHER;
    return mSite.Start(mDir.Path().string(), options);
}

std::string BenchSite::StartForGame()
{
    // Checked before Start, so a build that cannot play the game launches no site.
    if (!VexelTest::_TRUSTS_EXAMPLE_KEY)
        return "this build does not trust the example key that signs the sample loader "
               "(configure with -DVEXEL_TRUST_EXAMPLE_CA=ON)";
    return Start() ? "" : "the demo site did not start";
}

fs::path BenchSite::NewHome()
{
    // The counter rises before use and is not reset: the first home is home1, the next home2.
    fs::path home = mDir.Path() / ("home" + std::to_string(++mHomes));
    fs::create_directories(home);
    return home;
}

bool TimedLauncher::Start(const BenchSite& site, const std::vector<std::string>& arguments)
{
    std::vector<std::string> all = arguments;
    all.push_back("/noshortcut");
    mStart = Clock::now();
    return mRun.Start(site.Url(""), all);
}

double TimedLauncher::WaitForTrace(const std::string& text)
{
    // The wait ends early when the launcher exits, so -1 means either that or the time bound
    // passing without the text.
    if (!WaitForText(mRun.TraceFile().string(), text, [this] { return mRun.Running(); }))
        return -1;
    return MillisecondsSince(mStart);
}

void TimedLauncher::Stop()
{
    StopWithHelpers(mRun.Process());
}

bool MinimalWebView::Start(const std::string& url)
{
    std::map<std::string, std::string> environment = HomeEnvironment(mHome);
    // insert keeps keys already present, so an environment given by the caller can add variables
    // but not replace HOME or the XDG directories.
    environment.insert(mEnvironment.begin(), mEnvironment.end());
    mStart = Clock::now();
    return mProcess.Start({VEXEL_MINIMAL_WEB_VIEW, url}, mHome.string(), environment, (mHome / "out").string(),
                          (mHome / "err").string());
}

double MinimalWebView::WaitLoaded()
{
    if (!WaitForText((mHome / "out").string(), "load-finished", [this] { return mProcess.Running(); }))
        return -1;
    return MillisecondsSince(mStart);
}

void MinimalWebView::Stop()
{
    StopWithHelpers(mProcess);
}

std::string ChromiumPage::Program()
{
    for (const char* program : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(program, X_OK) == 0)
            return program;
    return std::string();
}

bool ChromiumPage::Start(const std::string& url)
{
    std::vector<std::string> command = {Program(),
                                        "--user-data-dir=" + (mHome / "chromium").string(),
                                        "--no-first-run",
                                        "--no-default-browser-check",
                                        "--disable-features=Translate",
                                        "--window-position=0,0",
                                        "--window-size=" + std::to_string(VexelTest::_LOGIN_WIDTH) + "," +
                                            std::to_string(VexelTest::_LOGIN_HEIGHT),
                                        "--app=" + url};
    // Chromium does not start its sandbox for root.
    if (geteuid() == 0)
        command.push_back("--no-sandbox");
    return mProcess.Start(command, mHome.string(), HomeEnvironment(mHome), (mHome / "out").string(),
                          (mHome / "err").string());
}

void ChromiumPage::Stop()
{
    StopWithHelpers(mProcess);
}

bool ClickNameField(pid_t pid, const PagePlace& place)
{
    VexelTest::XWindow window;
    if (!VexelTest::Eventually([&] {
            return (window = VexelTest::FindWindow(pid, place.mWindowWidth, place.mWindowHeight)).mId != 0;
        }))
        return false;
    // Only the position is filled in: the window's corner moved by the page's offset inside it,
    // which is the page's own corner on the screen.
    return VexelTest::ClickNameField(VexelTest::XWindow{0, window.mX + place.mPageX, window.mY + place.mPageY, 0, 0, ""});
}

std::vector<double> CpuPercent(const std::vector<std::vector<pid_t>>& groups, std::chrono::seconds window)
{
    std::vector<double> before;
    for (const std::vector<pid_t>& group : groups)
        before.push_back(CpuSeconds(group));
    Clock::time_point start = Clock::now();
    // A measurement window, not a wait for an event.
    std::this_thread::sleep_for(window);
    // Divides by the time measured, as sleep_for may last longer than asked.
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> percent;
    // 0.5 CPU seconds over 10 seconds gives 5; a group keeping two cores busy gives 200.
    for (std::size_t i = 0; i < groups.size(); i++)
        percent.push_back((CpuSeconds(groups[i]) - before[i]) * 100.0 / seconds);
    return percent;
}

double Median(std::vector<double> figures)
{
    if (figures.empty())
        return 0;
    std::sort(figures.begin(), figures.end());
    std::size_t middle = figures.size() / 2;
    // Sorted 1, 2, 3, 4 has middle 2 and gives (2 + 3) / 2 = 2.5; sorted 1, 3, 5 has middle 1 and
    // gives 3.
    return figures.size() % 2 == 1 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2;
}

} // namespace VexelBench
