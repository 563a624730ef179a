// A launcher left alone at its login window uses less than 1 % of a core: the CPU it uses over a
// 10 s window, on the headless window system beside an idle `sleep` process and on the GTK one
// beside the minimal WebKitGTK program idle on the same page, each pair measured over the same
// window of the same run. The web processes are reported on their own.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build-bench/bench/bench_idle_cpu_bench
#include "support/launcher_bench_runs.h"
#include "support/process_probe.h"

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

void GtkLauncherIdle(benchmark::State& state)
{
    BenchSite site;
    if (!site.Start()) {
        state.SkipWithError("the demo site did not start");
        return;
    }
    std::string page = site.Url("/login.html");
    for (auto _ : state) {
        MinimalWebView minimal(site.NewHome());
        TimedLauncher launcher(site.NewHome());
        if (!minimal.Start(page) || minimal.WaitLoaded() < 0 || !launcher.Start(site) ||
            launcher.WaitForTrace("[MC] Page loaded: " + page) < 0) {
            state.SkipWithError("a program did not load the login page");
            return;
        }
        std::vector<double> cpu = CpuPercent({{launcher.Pid()}, WebProcesses(launcher.Pid()), {minimal.Pid()},
                                              WebProcesses(minimal.Pid())},
                                             _IDLE_WINDOW);
        state.SetIterationTime(double(_IDLE_WINDOW.count()));
        state.counters["cpu_pct"] = cpu[0];
        state.counters["web_cpu_pct"] = cpu[1];
        state.counters["base_cpu_pct"] = cpu[2];
        state.counters["base_web_cpu_pct"] = cpu[3];
    }
}
BENCHMARK(GtkLauncherIdle)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
