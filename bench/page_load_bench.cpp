// From process start to the login page painted (its pixels on the screen, counted as the X server
// shows them) and loaded (the load-finished event), and the resident memory then: the real launcher
// on the GTK window system against the demo site, beside a minimal WebKitGTK program
// (bench/programs/minimal_web_view.cpp) and, where it is installed, Chromium, each opening the same
// page in the same run, and the minimal program again with WebKitGTK drawing as the launcher has
// it draw on a machine without a graphics processor ("tuned": no DMA-BUF renderer, no compositing),
// which shows the launcher's own cost. One round starts each program once, one after the other, each in a fresh
// home (no browser cache); the rounds take turns at which program goes first, after one warm-up
// round. Figures are medians over the rounds, with their lowest and highest ("_lo", "_hi").
// Targets: "x_paint" (the launcher's paint over the minimal program's, per round) at most 1.0;
// "skin_ms" (the skinned login window on the screen) at most 200 ms.
// "navigate_ms" is when the launcher asked its web view for the page.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build-bench/bench/bench_page_load_bench
#include "support/launcher_bench_runs.h"
#include "support/process_probe.h"
#include "support/screen_colours.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace VexelBench;

namespace {

constexpr double _MIB = 1024.0;
constexpr int _WARM_UP_ROUNDS = 1;

// The demo login page's dark background (#1b1714, the lower part of its panel): about 115 000
// pixels at the page's size once painted, and nowhere in the skin.
constexpr unsigned _PAGE_COLOUR = 0x1B1714;
constexpr long _PAGE_PAINTED = 90000;
// The built-in skin's bronze (#594534, about 10 800 pixels of the login window, none in the page).
constexpr unsigned _SKIN_COLOUR = 0x594534;
constexpr long _SKIN_DRAWN = 8000;
enum Target { _PAGE = 0, _SKIN = 1 };

struct Figures {
    double mPainted = -1;
    double mLoaded = -1;
    double mSkin = -1;
    double mNavigate = -1;
    ProcessMemory mMemory;
    ProcessMemory mWebMemory;
};

ScreenColours::Clock::time_point StartWatch(std::unique_ptr<ScreenColours>& watch)
{
    watch = std::make_unique<ScreenColours>(
        std::vector<ColourTarget>{{_PAGE_COLOUR, _PAGE_PAINTED}, {_SKIN_COLOUR, _SKIN_DRAWN}});
    return Clock::now();
}

double Since(const std::optional<Clock::time_point>& moment, Clock::time_point start)
{
    return moment ? std::chrono::duration<double, std::milli>(*moment - start).count() : -1;
}

void MeasureMemory(Figures& figures, pid_t pid)
{
    figures.mMemory = Memory(pid);
    figures.mWebMemory = Memory(WebProcesses(pid));
}

Figures RunMinimalWith(BenchSite& site, const std::string& page, std::map<std::string, std::string> environment)
{
    Figures figures;
    std::unique_ptr<ScreenColours> watch;
    MinimalWebView minimal(site.NewHome(), std::move(environment));
    Clock::time_point start = StartWatch(watch);
    if (!watch->Running() || !minimal.Start(page))
        return figures;
    figures.mLoaded = minimal.WaitLoaded();
    figures.mPainted = Since(watch->WaitReached(_PAGE, [&] { return minimal.Running(); }), start);
    MeasureMemory(figures, minimal.Pid());
    return figures;
}

Figures RunMinimal(BenchSite& site, const std::string& page)
{
    return RunMinimalWith(site, page, {});
}

// The minimal program drawing as the launcher does on a machine without a graphics processor.
Figures RunTunedMinimal(BenchSite& site, const std::string& page)
{
    return RunMinimalWith(site, page, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}});
}

Figures RunLauncher(BenchSite& site, const std::string& page)
{
    Figures figures;
    std::unique_ptr<ScreenColours> watch;
    TimedLauncher launcher(site.NewHome());
    Clock::time_point start = StartWatch(watch);
    if (!watch->Running() || !launcher.Start(site))
        return figures;
    // The trace lines in the order they come: each wait gives the moment it saw its line.
    figures.mNavigate = launcher.WaitForTrace("[MC] Login page requested: " + page);
    figures.mLoaded = launcher.WaitForTrace("[MC] Page loaded: " + page);
    auto alive = [&] { return launcher.Run().Running(); };
    figures.mSkin = Since(watch->WaitReached(_SKIN, alive), start);
    figures.mPainted = Since(watch->WaitReached(_PAGE, alive), start);
    MeasureMemory(figures, launcher.Pid());
    return figures;
}

Figures RunChromium(BenchSite& site, const std::string& page)
{
    Figures figures;
    std::unique_ptr<ScreenColours> watch;
    ChromiumPage chromium(site.NewHome());
    Clock::time_point start = StartWatch(watch);
    if (!watch->Running() || !chromium.Start(page))
        return figures;
    figures.mPainted = Since(watch->WaitReached(_PAGE, [&] { return chromium.Running(); }), start);
    return figures;
}

struct Spread {
    double mMedian, mLow, mHigh;
};

Spread SpreadOf(const std::vector<double>& values)
{
    if (values.empty())
        return {0, 0, 0};
    auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {Median(values), *low, *high};
}

void SetSpread(benchmark::State& state, const std::string& name, const std::vector<double>& values)
{
    Spread spread = SpreadOf(values);
    state.counters[name] = spread.mMedian;
    state.counters[name + "_lo"] = spread.mLow;
    state.counters[name + "_hi"] = spread.mHigh;
}

std::vector<double> Each(const std::vector<Figures>& runs, const std::function<double(const Figures&)>& figure)
{
    std::vector<double> values;
    for (const Figures& run : runs)
        values.push_back(figure(run));
    return values;
}

void LoginPagePaint(benchmark::State& state)
{
    BenchSite site;
    if (!site.Start()) {
        state.SkipWithError("the demo site did not start");
        return;
    }
    std::string page = site.Url("/login.html");
    bool chromium = !ChromiumPage::Program().empty();
    using Run = Figures (*)(BenchSite&, const std::string&);
    std::vector<Run> programs = {RunMinimal, RunLauncher, RunTunedMinimal};
    if (chromium)
        programs.push_back(RunChromium);

    std::vector<Figures> launcher, minimal, tuned, browser;
    int round = 0;
    for (auto _ : state) {
        // The warm-up rounds read the programs' libraries from disk.
        for (int warm = round == 0 ? _WARM_UP_ROUNDS : 0; warm > 0; warm--)
            for (Run run : programs)
                run(site, page);
        std::vector<Figures> results(programs.size());
        for (std::size_t i = 0; i < programs.size(); i++) {
            std::size_t which = (i + std::size_t(round)) % programs.size();
            results[which] = programs[which](site, page);
        }
        round++;
        if (results[0].mPainted < 0 || results[1].mPainted < 0 || results[1].mSkin < 0 || results[2].mPainted < 0) {
            state.SkipWithError("a program ended, or its login page was never painted");
            return;
        }
        minimal.push_back(results[0]);
        launcher.push_back(results[1]);
        tuned.push_back(results[2]);
        if (chromium)
            browser.push_back(results[3]);
        state.SetIterationTime(results[1].mPainted / 1000.0);
    }
    auto painted = [](const Figures& f) { return f.mPainted; };
    auto loaded = [](const Figures& f) { return f.mLoaded; };
    std::vector<double> paintRatio, loadRatio, tunedRatio;
    for (std::size_t i = 0; i < launcher.size(); i++) {
        paintRatio.push_back(launcher[i].mPainted / minimal[i].mPainted);
        loadRatio.push_back(launcher[i].mLoaded / minimal[i].mLoaded);
        tunedRatio.push_back(launcher[i].mPainted / tuned[i].mPainted);
    }
    SetSpread(state, "paint_ms", Each(launcher, painted));
    SetSpread(state, "base_paint_ms", Each(minimal, painted));
    SetSpread(state, "x_paint", paintRatio);
    SetSpread(state, "load_ms", Each(launcher, loaded));
    SetSpread(state, "base_load_ms", Each(minimal, loaded));
    SetSpread(state, "x_load", loadRatio);
    SetSpread(state, "tuned_paint_ms", Each(tuned, painted));
    SetSpread(state, "x_tuned_paint", tunedRatio);
    SetSpread(state, "skin_ms", Each(launcher, [](const Figures& f) { return f.mSkin; }));
    SetSpread(state, "navigate_ms", Each(launcher, [](const Figures& f) { return f.mNavigate; }));
    if (chromium) {
        std::vector<double> browserRatio;
        for (std::size_t i = 0; i < launcher.size(); i++)
            browserRatio.push_back(browser[i].mPainted > 0 ? launcher[i].mPainted / browser[i].mPainted : 0);
        SetSpread(state, "chromium_paint_ms", Each(browser, painted));
        SetSpread(state, "x_chromium_paint", browserRatio);
    }
    auto mib = [](long kib) { return double(kib) / _MIB; };
    state.counters["rss_MiB"] = Median(Each(launcher, [&](const Figures& f) { return mib(f.mMemory.mResident); }));
    state.counters["base_rss_MiB"] = Median(Each(minimal, [&](const Figures& f) { return mib(f.mMemory.mResident); }));
    state.counters["hwm_MiB"] = Median(Each(launcher, [&](const Figures& f) { return mib(f.mMemory.mPeak); }));
    state.counters["base_hwm_MiB"] = Median(Each(minimal, [&](const Figures& f) { return mib(f.mMemory.mPeak); }));
    state.counters["web_MiB"] = Median(Each(launcher, [&](const Figures& f) { return mib(f.mWebMemory.mResident); }));
    state.counters["base_web_MiB"] =
        Median(Each(minimal, [&](const Figures& f) { return mib(f.mWebMemory.mResident); }));
}
BENCHMARK(LoginPagePaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
