// A player's start, timed against the demo site on loopback: from process start to the login page
// shown (the launcher makes its page visible) and loaded, then, the player logging in at once (a
// click in the name field and Enter, through XTest as in the end-to-end tests), to the sample game
// drawing its first frame; the launcher's resident memory with the game running, and the CPU the
// launcher, its web processes and the X server use over 10 s while the game runs, with the frames a
// second the game presents meanwhile (its whole-window updates, as the X server reports them).
// Target: launcher + web + X server at most 25 % of a core at 60 frames a second
// ("game_total_cpu_pct", "game_fps"). The baseline, in the same run: the minimal WebKitGTK program
// loading the login page, and its CPU (with the X server's) in the 10 s after it loaded.
// "x_*" figures are the launcher's over the baseline's; times are medians of three runs.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build-bench/bench/bench_game_start_bench
#include "support/launcher_bench_runs.h"
#include "support/process_probe.h"
#include "support/x_server_probe.h"

#include "e2e/e2e_paths.h"
#include "e2e/x_display.h"

#include <benchmark/benchmark.h>

using namespace VexelBench;

namespace {

constexpr double _MIB = 1024.0;
constexpr auto _IDLE_WINDOW = std::chrono::seconds(10);

struct GameStart {
    double mShown = -1, mLoaded = -1, mLoginToFrame = -1, mFrame = -1;
    ProcessMemory mMemory;
    double mWebResident = 0;
    double mCpu = 0, mWebCpu = 0, mServerCpu = 0;
    double mFramesPerSecond = 0;
};

// A game frame covers at least this share of the screen (the main window maximised, or a
// 1280 x 800 window on the bench's 1600 x 1000 screen).
constexpr long _MIN_FRAME_AREA = 640 * 480;

GameStart RunLauncher(BenchSite& site, benchmark::State& state)
{
    GameStart run;
    TimedLauncher launcher(site.NewHome());
    if (!launcher.Start(site))
        return run;
    pid_t pid = launcher.Pid();
    run.mShown = launcher.WaitForTrace("done in window");
    run.mLoaded = launcher.WaitForTrace("[MC] Page loaded: " + site.Url("/login.html"));
    Clock::time_point loginStart = Clock::now();
    if (run.mLoaded < 0 || !ClickNameField(pid, _LAUNCHER_LOGIN)) {
        state.SkipWithError("the login window did not show");
        return run;
    }
    VexelTest::PressKey("Return");
    run.mFrame = launcher.WaitForTrace("sample loader: first frame drawn");
    if (run.mFrame < 0) {
        state.SkipWithError("the sample game drew no frame");
        return run;
    }
    run.mLoginToFrame = MillisecondsSince(loginStart);
    std::vector<pid_t> web = WebProcesses(pid);
    std::vector<double> cpu;
    {
        ScreenUpdateCounter frames(_MIN_FRAME_AREA);
        long before = frames.Count();
        cpu = CpuPercent({{pid}, web, {XServerProcess()}}, _IDLE_WINDOW);
        run.mFramesPerSecond = double(frames.Count() - before) / double(_IDLE_WINDOW.count());
    }
    run.mCpu = cpu[0];
    run.mWebCpu = cpu[1];
    run.mServerCpu = cpu[2];
    run.mMemory = Memory(pid);
    run.mWebResident = double(Memory(web).mResident);
    return run;
}

void PlayerStartsTheGame(benchmark::State& state)
{
    BenchSite site;
    if (std::string problem = site.StartForGame(); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    std::string page = site.Url("/login.html");
    // The baseline; its first start reads its libraries from disk.
    std::vector<double> baseline;
    double baselineCpu = 0, baselineWebCpu = 0, baselineServerCpu = 0;
    for (int i = 0; i < 3; i++) {
        MinimalWebView minimal(site.NewHome());
        double loaded = minimal.Start(page) ? minimal.WaitLoaded() : -1;
        if (loaded < 0) {
            state.SkipWithError("the minimal program did not load the login page");
            return;
        }
        if (i > 0)
            baseline.push_back(loaded);
        if (i == 2) {
            VexelTest::MovePointer(1599, 999);
            std::vector<double> cpu =
                CpuPercent({{minimal.Pid()}, WebProcesses(minimal.Pid()), {XServerProcess()}}, _IDLE_WINDOW);
            baselineCpu = cpu[0];
            baselineWebCpu = cpu[1];
            baselineServerCpu = cpu[2];
        }
    }

    std::vector<GameStart> runs;
    for (auto _ : state) {
        runs.push_back(RunLauncher(site, state));
        if (runs.back().mFrame < 0)
            return;
        state.SetIterationTime(runs.back().mFrame / 1000.0);
    }
    auto median = [&runs](auto figure) {
        std::vector<double> values;
        for (const GameStart& run : runs)
            values.push_back(double(figure(run)));
        return Median(values);
    };
    double baseMs = Median(baseline);
    double shown = median([](const GameStart& run) { return run.mShown; });
    double loaded = median([](const GameStart& run) { return run.mLoaded; });
    double cpu = median([](const GameStart& run) { return run.mCpu + run.mWebCpu; });
    state.counters["shown_ms"] = shown;
    state.counters["loaded_ms"] = loaded;
    state.counters["base_loaded_ms"] = baseMs;
    state.counters["x_loaded"] = loaded / baseMs;
    state.counters["frame_ms"] = median([](const GameStart& run) { return run.mFrame; });
    state.counters["login_to_frame_ms"] = median([](const GameStart& run) { return run.mLoginToFrame; });
    state.counters["game_rss_MiB"] = median([](const GameStart& run) { return run.mMemory.mResident; }) / _MIB;
    state.counters["game_hwm_MiB"] = median([](const GameStart& run) { return run.mMemory.mPeak; }) / _MIB;
    state.counters["game_web_MiB"] = median([](const GameStart& run) { return run.mWebResident; }) / _MIB;
    state.counters["idle_cpu_pct"] = median([](const GameStart& run) { return run.mCpu; });
    state.counters["idle_web_cpu_pct"] = median([](const GameStart& run) { return run.mWebCpu; });
    state.counters["game_x_server_cpu_pct"] = median([](const GameStart& run) { return run.mServerCpu; });
    state.counters["game_total_cpu_pct"] =
        median([](const GameStart& run) { return run.mCpu + run.mWebCpu + run.mServerCpu; });
    state.counters["game_fps"] = median([](const GameStart& run) { return run.mFramesPerSecond; });
    state.counters["base_x_server_cpu_pct"] = baselineServerCpu;
    state.counters["base_idle_cpu_pct"] = baselineCpu + baselineWebCpu;
    state.counters["x_idle_cpu"] = baselineCpu + baselineWebCpu > 0 ? cpu / (baselineCpu + baselineWebCpu) : 0;
}
BENCHMARK(PlayerStartsTheGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
