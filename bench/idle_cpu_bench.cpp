// A launcher left alone at its login window uses less than 1 % of a core: the CPU it uses over a
// 10 s window, on the headless window system beside an idle `sleep` process and on the GTK one
// beside the minimal WebKitGTK program idle on the same page (one after the other), in the same
// run: in the 10 s after the page loaded ("loaded_*"), the 10 s after those ("settled_*"), both with
// the pointer away from the windows, then with the caret blinking in the page's name field
// ("caret_*"). The web processes are reported on their own.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build-bench/bench/bench_idle_cpu_bench
#include "support/launcher_bench_runs.h"
#include "support/process_probe.h"

#include "e2e/x_display.h"

#include <benchmark/benchmark.h>

using namespace VexelBench;

namespace {

constexpr auto _IDLE_WINDOW = std::chrono::seconds(10);

void HeadlessLauncherIdle(benchmark::State& state)
{
    BenchSite site;
    if (!site.Start()) {
        state.SkipWithError("the demo site did not start");
        return;
    }
    for (auto _ : state) {
        VexelTest::ChildProcess sleeper;
        std::filesystem::path home = site.NewHome();
        TimedLauncher launcher(site.NewHome());
        if (!sleeper.Start({"/bin/sleep", "60"}, home.string(), {}, (home / "out").string(), (home / "err").string()) ||
            !launcher.Start(site, {"--headless"}) || launcher.WaitForTrace("[MC] Show frame window") < 0) {
            state.SkipWithError("the headless launcher did not reach its login window");
            return;
        }
        std::vector<double> cpu = CpuPercent({{launcher.Pid()}, {sleeper.Pid()}}, _IDLE_WINDOW);
        state.SetIterationTime(double(_IDLE_WINDOW.count()));
        state.counters["cpu_pct"] = cpu[0];
        state.counters["base_cpu_pct"] = cpu[1];
    }
}
BENCHMARK(HeadlessLauncherIdle)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// The CPU of a program and of its web processes, in three windows one after the other: just after
// the page loaded and then settled, both with the pointer away from every window (no keyboard
// focus), then with the caret blinking in the login page's name field.
struct IdleFigures {
    std::vector<double> mLoaded, mSettled, mCaret;  // the program, its web processes
};

bool MeasureIdle(pid_t pid, const PagePlace& place, IdleFigures& figures)
{
    VexelTest::MovePointer(1599, 999);
    std::vector<pid_t> web = WebProcesses(pid);
    figures.mLoaded = CpuPercent({{pid}, web}, _IDLE_WINDOW);
    figures.mSettled = CpuPercent({{pid}, web}, _IDLE_WINDOW);
    if (!ClickNameField(pid, place))
        return false;
    figures.mCaret = CpuPercent({{pid}, web}, _IDLE_WINDOW);
    return true;
}

void GtkLauncherIdle(benchmark::State& state)
{
    BenchSite site;
    if (!site.Start()) {
        state.SkipWithError("the demo site did not start");
        return;
    }
    std::string page = site.Url("/login.html");
    for (auto _ : state) {
        // One after the other: each has the processor and the pointer to itself.
        IdleFigures baseline, launcher;
        {
            MinimalWebView minimal(site.NewHome());
            if (!minimal.Start(page) || minimal.WaitLoaded() < 0 || !MeasureIdle(minimal.Pid(), _MINIMAL_PAGE, baseline)) {
                state.SkipWithError("the minimal program did not show the login page");
                return;
            }
        }
        {
            TimedLauncher run(site.NewHome());
            if (!run.Start(site) || run.WaitForTrace("[MC] Page loaded: " + page) < 0 ||
                !MeasureIdle(run.Pid(), _LAUNCHER_LOGIN, launcher)) {
                state.SkipWithError("the launcher did not show the login page");
                return;
            }
        }
        state.SetIterationTime(double(6 * _IDLE_WINDOW.count()));
        auto report = [&state](const std::string& name, const std::vector<double>& ours, const std::vector<double>& base) {
            state.counters[name + "_cpu_pct"] = ours[0];
            state.counters[name + "_web_cpu_pct"] = ours[1];
            state.counters["base_" + name + "_cpu_pct"] = base[0];
            state.counters["base_" + name + "_web_cpu_pct"] = base[1];
        };
        report("loaded", launcher.mLoaded, baseline.mLoaded);
        report("settled", launcher.mSettled, baseline.mSettled);
        report("caret", launcher.mCaret, baseline.mCaret);
    }
}
BENCHMARK(GtkLauncherIdle)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
