// HTTP transfer speed on loopback: a 64 MiB package fetched from the test server
//  - whole, in one stream (the baseline),
//  - as back-to-back 64 KiB range requests on one connection handle,
//  - as 64 KiB range jobs of one WebDownloader (its worker, queue and data hook included).
// Each pair is timed alternately in one loop so both see the same machine load; ratio > 1 means
// faster than the baseline. cpu_ms_per_mib is the whole process (the server threads too);
// slowest_ms is the slowest single range request of the run.
#include "download/http_transfer.h"
#include "download/web_downloader.h"
#include "download/web_job.h"
#include "support/http_test_server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>

using namespace Vexel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int _PACKAGE_SIZE = 64 << 20;
constexpr int _RANGE = 64 << 10;

VexelTest::HttpTestServer& Server()
{
    static VexelTest::HttpTestServer sServer;
    static bool sServing = [] {
        VexelTest::HttpReply reply;
        reply.mBody.resize(_PACKAGE_SIZE);
        unsigned value = 12345;
        for (char& c : reply.mBody) {
            value = value * 1103515245 + 12345;
            c = char(value >> 16);
        }
        sServer.Serve("/package.bin", reply);
        return true;
    }();
    benchmark::DoNotOptimize(sServing);
    return sServer;
}

String PackageUrl(const char* suffix = "")
{
    std::string url = Server().Url("/package.bin") + suffix;
    return String(std::u16string(url.begin(), url.end()));
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void CountBytes(const _byte*, _dword size, _dword, void* total, void*)
{
    *static_cast<_qword*>(total) += size;
}

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The baseline: the whole package in one request.
double FetchWhole(WebHandle handle, const String& url)
{
    _qword total = 0;
    auto start = Clock::now();
    StartWebDownload(url, CountBytes, &total, nullptr, -1, 0, -1, handle, u"", nullptr);
    double seconds = Seconds(start, Clock::now());
    if (total != _qword(_PACKAGE_SIZE))
        return -1;
    return seconds;
}

double FetchRanges(WebHandle handle, const String& url, double& slowest)
{
    _qword total = 0;
    auto start = Clock::now();
    for (int offset = 0; offset < _PACKAGE_SIZE; offset += _RANGE) {
        auto before = Clock::now();
        StartWebDownload(url, CountBytes, &total, nullptr, -1, offset, offset + _RANGE, handle, u"", nullptr);
        slowest = std::max(slowest, Seconds(before, Clock::now()));
    }
    double seconds = Seconds(start, Clock::now());
    return total == _qword(_PACKAGE_SIZE) ? seconds : -1;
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
    WebDownloader downloader(&lock, PackageUrl("?0"), 0);
    downloader.SetDataHook(DownloaderTally::Data, &tally);
    auto start = Clock::now();
    for (int offset = 0; offset < _PACKAGE_SIZE; offset += _RANGE)
        downloader.AddRangeJob(nullptr, offset, offset + _RANGE);
    std::unique_lock<std::mutex> wait(tally.mLock);
    bool done = tally.mDone.wait_for(wait, std::chrono::seconds(120), [&] { return tally.mBytes >= _qword(_PACKAGE_SIZE); });
    double seconds = Seconds(start, Clock::now());
    return done ? seconds : -1;
}

void RangeRequestsAgainstWholeStream(benchmark::State& state)
{
    String url = PackageUrl();
    WebHandle handle = CreateWebHandle(false);
    double ranges = 0, whole = 0, slowest = 0, cpu = 0;
    for (auto _ : state) {
        double wholeSeconds = FetchWhole(handle, url);
        double cpuBefore = ProcessCpuSeconds();
        double rangeSeconds = FetchRanges(handle, url, slowest);
        cpu += ProcessCpuSeconds() - cpuBefore;
        if (wholeSeconds < 0 || rangeSeconds < 0) {
            state.SkipWithError("a transfer failed");
            break;
        }
        whole += wholeSeconds;
        ranges += rangeSeconds;
        state.SetIterationTime(rangeSeconds);
    }
    FreeWebHandle(handle);
    double mib = double(_PACKAGE_SIZE) / (1 << 20) * double(state.iterations());
    state.counters["range_mib_s"] = mib / ranges;
    state.counters["whole_mib_s"] = mib / whole;
    state.counters["ratio_vs_whole"] = whole / ranges;
    state.counters["cpu_ms_per_mib"] = cpu * 1000 / mib;
    state.counters["slowest_ms"] = slowest * 1000;
}

void DownloaderAgainstRangeRequests(benchmark::State& state)
{
    String url = PackageUrl();
    WebHandle handle = CreateWebHandle(false);
    double ranges = 0, downloader = 0, slowest = 0, cpu = 0;
    for (auto _ : state) {
        double rangeSeconds = FetchRanges(handle, url, slowest);
        double cpuBefore = ProcessCpuSeconds();
        double downloaderSeconds = FetchWithDownloader();
        cpu += ProcessCpuSeconds() - cpuBefore;
        if (rangeSeconds < 0 || downloaderSeconds < 0) {
            state.SkipWithError("a transfer failed");
            break;
        }
        ranges += rangeSeconds;
        downloader += downloaderSeconds;
        state.SetIterationTime(downloaderSeconds);
    }
    FreeWebHandle(handle);
    double mib = double(_PACKAGE_SIZE) / (1 << 20) * double(state.iterations());
    state.counters["downloader_mib_s"] = mib / downloader;
    state.counters["range_mib_s"] = mib / ranges;
    state.counters["ratio_vs_ranges"] = ranges / downloader;
    state.counters["cpu_ms_per_mib"] = cpu * 1000 / mib;
}

} // namespace

BENCHMARK(RangeRequestsAgainstWholeStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DownloaderAgainstRangeRequests)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
