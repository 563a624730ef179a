// HTTP transfer speed on loopback: a 64 MiB package fetched from the test server
//  - whole, in one stream (the baseline),
//  - as back-to-back 64 KiB range requests on one connection handle,
//  - as 64 KiB range jobs of one WebDownloader (its worker, queue and data hook included).
// Each pair is timed alternately in one loop so both see the same machine load; ratio > 1 means
// faster than the baseline. cpu_ms_per_mib is the whole process (the server threads too);
// slowest_ms is the slowest single range request of the run.
#include "download/web_downloader.h"
#include "download_bench_support.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

using namespace Vexel;
using namespace VexelBench;

namespace {

constexpr int _PACKAGE_SIZE = 64 << 20;
constexpr int _RANGE = 64 << 10;

ServedPackage& Shared()
{
    static ServedPackage sPackage(NoiseBytes(_PACKAGE_SIZE));
    return sPackage;
}

struct DownloaderTally {
    std::mutex mLock;
    std::condition_variable mDone;
    _qword mBytes = 0;

    static void Data(IDownloader*, void*, const _byte*, _dword size, _dword, void* context)
    {
        auto* tally = static_cast<DownloaderTally*>(context);
        std::lock_guard<std::mutex> lock(tally->mLock);
        tally->mBytes += size;
        if (tally->mBytes >= _qword(_PACKAGE_SIZE))
            tally->mDone.notify_all();
    }
};

double FetchWithDownloader()
{
    std::recursive_mutex lock;
    DownloaderTally tally;
    WebDownloader downloader(&lock, Shared().Url("?0"), 0);
    downloader.SetDataHook(DownloaderTally::Data, &tally);
    auto start = Clock::now();
    for (int offset = 0; offset < _PACKAGE_SIZE; offset += _RANGE)
        downloader.AddRangeJob(nullptr, offset, offset + _RANGE);
    std::unique_lock<std::mutex> wait(tally.mLock);
    bool done = tally.mDone.wait_for(wait, std::chrono::seconds(120), [&] { return tally.mBytes >= _qword(_PACKAGE_SIZE); });
    double seconds = Seconds(start, Clock::now());
    return done ? seconds : -1;
}

// Times the measured fetch against the baseline alternately; each returns seconds, or -1 when it
// failed. ratio > 1 means the measured fetch is faster.
template <typename Baseline, typename Measured>
void Compare(benchmark::State& state, const std::string& baselineName, Baseline baseline,
             const std::string& measuredName, Measured measured)
{
    double baselineTotal = 0, measuredTotal = 0, cpu = 0;
    for (auto _ : state) {
        double baselineSeconds = baseline();
        double cpuBefore = ProcessCpuSeconds();
        double measuredSeconds = measured();
        cpu += ProcessCpuSeconds() - cpuBefore;
        if (baselineSeconds < 0 || measuredSeconds < 0) {
            state.SkipWithError("a transfer failed");
            return;
        }
        baselineTotal += baselineSeconds;
        measuredTotal += measuredSeconds;
        state.SetIterationTime(measuredSeconds);
    }
    double mib = double(_PACKAGE_SIZE) / (1 << 20) * double(state.iterations());
    state.counters[measuredName + "_mib_s"] = mib / measuredTotal;
    state.counters[baselineName + "_mib_s"] = mib / baselineTotal;
    state.counters["ratio_vs_" + baselineName] = baselineTotal / measuredTotal;
    state.counters["cpu_ms_per_mib"] = cpu * 1000 / mib;
}

void RangeRequestsAgainstWholeStream(benchmark::State& state)
{
    String url = Shared().Url();
    WebHandle handle = CreateWebHandle(false);
    double slowest = 0;
    Compare(
        state, "whole", [&] { return FetchWhole(handle, url, _PACKAGE_SIZE); }, "range",
        [&] { return FetchRanges(handle, url, _PACKAGE_SIZE, _RANGE, slowest); });
    FreeWebHandle(handle);
    state.counters["slowest_ms"] = slowest * 1000;
}

void DownloaderAgainstRangeRequests(benchmark::State& state)
{
    String url = Shared().Url();
    WebHandle handle = CreateWebHandle(false);
    double slowest = 0;
    Compare(
        state, "range", [&] { return FetchRanges(handle, url, _PACKAGE_SIZE, _RANGE, slowest); }, "downloader",
        FetchWithDownloader);
    FreeWebHandle(handle);
}

} // namespace

BENCHMARK(RangeRequestsAgainstWholeStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DownloaderAgainstRangeRequests)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
