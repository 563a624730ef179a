// From process start to the login page's load-finished event, and the resident memory then: the
// real launcher on the GTK window system against the demo site, beside a minimal WebKitGTK program
// (bench/programs/minimal_web_view.cpp) opening the same page in the same run. The programs run one
// after the other, each in a fresh home (no browser cache), after one warm-up pair; the figures are
// medians. "x_time" and "x_rss" are the launcher's over the minimal program's; "navigate_ms" is
// when the launcher asked its web view for the page (its own start-up work before the browser's).
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build-bench/bench/bench_page_load_bench
#include "support/launcher_bench_runs.h"
#include "support/process_probe.h"

#include <benchmark/benchmark.h>

using namespace VexelBench;

namespace {

constexpr double _MIB = 1024.0;

struct Figures {
    double mMilliseconds = -1;
    double mNavigate = 0;  // the launcher: when it asked its web view for the page
    ProcessMemory mMemory;
    ProcessMemory mWebMemory;
    int mWebProcesses = 0;
};

Figures Measure(pid_t pid, double milliseconds)
{
    Figures figures;
    figures.mMilliseconds = milliseconds;
    figures.mMemory = Memory(pid);
    std::vector<pid_t> web = WebProcesses(pid);
    figures.mWebMemory = Memory(web);
    figures.mWebProcesses = int(web.size());
    return figures;
}

Figures RunMinimal(BenchSite& site, const std::string& page)
{
    MinimalWebView minimal(site.NewHome());
    if (!minimal.Start(page))
        return {};
    return Measure(minimal.Pid(), minimal.WaitLoaded());
}

Figures RunLauncher(BenchSite& site, const std::string& page)
{
    TimedLauncher launcher(site.NewHome());
    if (!launcher.Start(site))
        return {};
    // In the order they come: each wait gives the moment it saw its line.
    double navigate = launcher.WaitForTrace("[MC] Add page at: " + page);
    Figures figures = Measure(launcher.Pid(), launcher.WaitForTrace("[MC] Page loaded: " + page));
    figures.mNavigate = navigate;
    return figures;
}

void LoginPageLoad(benchmark::State& state)
{
    BenchSite site;
    if (!site.Start()) {
        state.SkipWithError("the demo site did not start");
        return;
    }
    std::string page = site.Url("/login.html");
    // The first start of each reads its libraries from disk.
    RunMinimal(site, page);
    RunLauncher(site, page);

    std::vector<Figures> launcher, minimal;
    for (auto _ : state) {
        minimal.push_back(RunMinimal(site, page));
        launcher.push_back(RunLauncher(site, page));
        if (minimal.back().mMilliseconds < 0 || launcher.back().mMilliseconds < 0) {
            state.SkipWithError("a program ended or never finished loading the login page");
            return;
        }
        state.SetIterationTime(launcher.back().mMilliseconds / 1000.0);
    }
    auto median = [](const std::vector<Figures>& runs, auto figure) {
        std::vector<double> values;
        for (const Figures& run : runs)
            values.push_back(double(figure(run)));
        return Median(values);
    };
    double launcherMs = median(launcher, [](const Figures& f) { return f.mMilliseconds; });
    double minimalMs = median(minimal, [](const Figures& f) { return f.mMilliseconds; });
    double launcherRss = median(launcher, [](const Figures& f) { return f.mMemory.mResident; }) / _MIB;
    double minimalRss = median(minimal, [](const Figures& f) { return f.mMemory.mResident; }) / _MIB;
    double launcherPeak = median(launcher, [](const Figures& f) { return f.mMemory.mPeak; }) / _MIB;
    double minimalPeak = median(minimal, [](const Figures& f) { return f.mMemory.mPeak; }) / _MIB;
    state.counters["ms"] = launcherMs;
    state.counters["base_ms"] = minimalMs;
    state.counters["navigate_ms"] = median(launcher, [](const Figures& f) { return f.mNavigate; });
    state.counters["x_time"] = launcherMs / minimalMs;
    state.counters["rss_MiB"] = launcherRss;
    state.counters["base_rss_MiB"] = minimalRss;
    state.counters["x_rss"] = launcherRss / minimalRss;
    state.counters["hwm_MiB"] = launcherPeak;
    state.counters["base_hwm_MiB"] = minimalPeak;
    state.counters["x_hwm"] = launcherPeak / minimalPeak;
    state.counters["web_MiB"] = median(launcher, [](const Figures& f) { return f.mWebMemory.mResident; }) / _MIB;
    state.counters["base_web_MiB"] = median(minimal, [](const Figures& f) { return f.mWebMemory.mResident; }) / _MIB;
    state.counters["web_procs"] = median(launcher, [](const Figures& f) { return f.mWebProcesses; });
    state.counters["base_web_procs"] = median(minimal, [](const Figures& f) { return f.mWebProcesses; });
}
BENCHMARK(LoginPageLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
