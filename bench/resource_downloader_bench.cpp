// The chunked resource downloader on loopback: a package of 4,096 resources fetched into a hash
// archive with one and with four downloaders, against back-to-back 64 KiB range requests on one
// connection (the ceiling of one downloader) and one whole-file stream, timed alternately in one
// loop so both see the same machine load. ratio > 1 means faster than the range-request baseline.
// cpu_ms_per_mib is the whole process (the server threads too); peak_rss_growth_mib is how far the
// process's peak resident size rose during the chunked fetches.
#include "common/digest.h"
#include "download/resource_downloader.h"
#include "download/web_job.h"
#include "storage/resource_manager.h"
#include "storage/resource_manifest.h"
#include "support/http_test_server.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace Vexel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int _RESOURCES = 4096;
constexpr int _AVERAGE_SIZE = 64 << 10;
constexpr int _PACKAGE_SIZE = _RESOURCES * _AVERAGE_SIZE;
constexpr int _RANGE = 64 << 10;

String Wide(const std::string& text) { return String(std::u16string(text.begin(), text.end())); }

struct Package {
    VexelTest::HttpTestServer mServer;
    ResourceManifest mManifest;

    Package()
    {
        VexelTest::HttpReply reply;
        reply.mBody.resize(_PACKAGE_SIZE);
        unsigned value = 12345;
        for (char& c : reply.mBody) {
            value = value * 1103515245 + 12345;
            c = char(value >> 16);
        }
        // Sizes alternate around the average, so most resources cross a chunk boundary.
        int offset = 0;
        for (int i = 0; i < _RESOURCES; i++) {
            int size = _AVERAGE_SIZE + (i % 2 == 0 ? -1000 : 1000);
            mManifest.SetEntry(Wide("r" + std::to_string(i) + ".bin"), size, offset,
                               ResourceDigest(reply.mBody.data() + offset, _dword(size)), u"all");
            offset += size;
        }
        mServer.Serve("/package.bin", reply);
    }
    String Url(const char* suffix = "") { return Wide(mServer.Url("/package.bin") + suffix); }
};

Package& Shared()
{
    static Package sPackage;
    return sPackage;
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double PeakRssMib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void CountBytes(const _byte*, _dword size, _dword, void* total, void*)
{
    *static_cast<_qword*>(total) += size;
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

double FetchWhole(WebHandle handle, const String& url)
{
    _qword total = 0;
    auto start = Clock::now();
    StartWebDownload(url, CountBytes, &total, nullptr, -1, 0, -1, handle, u"", nullptr);
    double seconds = Seconds(start, Clock::now());
    return total == _qword(_PACKAGE_SIZE) ? seconds : -1;
}

// Every resource into a fresh hash archive; -1 when not all arrived within two minutes.
double FetchChunked(int downloaders)
{
    Package& package = Shared();
    ResourceManifest::SetShared(&package.mManifest);
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vexel-bench-rd-" + std::to_string(::getpid()) + ".pak");
    double seconds = -1;
    {
        ResourceManager manager;
        if (manager.CreateHashArchive(u"", Wide(path.string()), _RESOURCES * 2) != _null) {
            ResourceDownloader downloader;
            IDownloadTask* task = downloader.CreateTask(3, 1);
            task->AddAll();
            auto start = Clock::now();
            for (int i = 0; i < downloaders; i++)
                downloader.AddWebSource(package.Url("?0"), _null);
            auto limit = start + std::chrono::seconds(120);
            while (task->GetProgress() < 1.0f && Clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (task->GetProgress() >= 1.0f)
                seconds = Seconds(start, Clock::now());
            downloader.RemoveAllDownloaders();
            downloader.DestroyTask(task);
        }
    }
    ResourceManifest::SetShared(_null);
    std::filesystem::remove(path);
    return seconds;
}

void ChunkedAgainstRangeRequests(benchmark::State& state)
{
    int downloaders = int(state.range(0));
    String url = Shared().Url();
    WebHandle handle = CreateWebHandle(false);
    double ranges = 0, whole = 0, chunked = 0, slowest = 0, cpu = 0, rssBefore = PeakRssMib();
    for (auto _ : state) {
        double wholeSeconds = FetchWhole(handle, url);
        double rangeSeconds = FetchRanges(handle, url, slowest);
        double cpuBefore = ProcessCpuSeconds();
        double chunkedSeconds = FetchChunked(downloaders);
        cpu += ProcessCpuSeconds() - cpuBefore;
        if (wholeSeconds < 0 || rangeSeconds < 0 || chunkedSeconds < 0) {
            state.SkipWithError("a transfer failed");
            break;
        }
        whole += wholeSeconds;
        ranges += rangeSeconds;
        chunked += chunkedSeconds;
        state.SetIterationTime(chunkedSeconds);
    }
    FreeWebHandle(handle);
    double mib = double(_PACKAGE_SIZE) / (1 << 20) * double(state.iterations());
    state.counters["chunked_mib_s"] = mib / chunked;
    state.counters["range_mib_s"] = mib / ranges;
    state.counters["whole_mib_s"] = mib / whole;
    state.counters["ratio_vs_ranges"] = ranges / chunked;
    state.counters["cpu_ms_per_mib"] = cpu * 1000 / mib;
    state.counters["slowest_range_ms"] = slowest * 1000;
    state.counters["peak_rss_growth_mib"] = PeakRssMib() - rssBefore;
}

} // namespace

BENCHMARK(ChunkedAgainstRangeRequests)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
