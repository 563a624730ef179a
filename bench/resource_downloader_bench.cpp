// The chunked resource downloader on loopback: a package of 4,096 resources fetched into a hash
// archive with one and with four downloaders, against back-to-back 64 KiB range requests on one
// connection (the ceiling of one downloader) and one whole-file stream, timed alternately in one
// loop so all see the same machine load. ratio > 1 means faster than the range-request baseline.
// *_cpu_ms_per_mib is the whole process (the server threads too). slowest_*_ms is the slowest
// single request: for the chunked fetch the longest time between two requests on one connection.
// peak_mib is how far the process's peak resident size rose during the chunked fetches.
#include "common/digest.h"
#include "download/resource_downloader.h"
#include "download_bench_support.h"
#include "storage/resource_manager.h"
#include "storage/resource_manifest.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace Vexel;
using namespace VexelBench;

namespace {

constexpr int _RESOURCES = 4096;
constexpr int _AVERAGE_SIZE = 64 << 10;
constexpr int _PACKAGE_SIZE = _RESOURCES * _AVERAGE_SIZE;
constexpr int _RANGE = 64 << 10;

struct Package {
    ResourceManifest mManifest;
    ServedPackage mServed;

    Package() : mServed(Describe(NoiseBytes(_PACKAGE_SIZE))) {}

    // Sizes alternate around the average, so most resources cross a chunk boundary.
    std::string Describe(std::string bytes)
    {
        int offset = 0;
        for (int i = 0; i < _RESOURCES; i++) {
            int size = _AVERAGE_SIZE + (i % 2 == 0 ? -1000 : 1000);
            mManifest.SetEntry(Wide("r" + std::to_string(i) + ".bin"), size, offset,
                               ResourceDigest(bytes.data() + offset, _dword(size)), u"all");
            offset += size;
        }
        return bytes;
    }
};

Package& Shared()
{
    static Package sPackage;
    return sPackage;
}

struct ChunkedRun {
    double mSeconds = -1;
    double mSlowest = 0;
    double mPeakMib = 0;
};

// Every resource into a fresh hash archive; no time when not all arrived within two minutes.
ChunkedRun FetchChunked(int downloaders)
{
    Package& package = Shared();
    ResourceManifest::SetShared(&package.mManifest);
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vexel-bench-rd-" + std::to_string(::getpid()) + ".pak");
    ChunkedRun run;
    {
        ResourceManager manager;
        if (manager.CreateHashArchive(u"", Wide(path.string()), _RESOURCES * 2) != _null) {
            ResourceDownloader downloader;
            IDownloadTask* task = downloader.CreateTask(3, 1);
            task->AddAll();
            package.mServed.Server().ClearRequests();
            PeakMemory peak;
            auto start = Clock::now();
            for (int i = 0; i < downloaders; i++)
                downloader.AddWebSource(package.mServed.Url("?0"), _null);
            auto limit = start + std::chrono::seconds(120);
            // A fine poll: the fetch takes a few hundred milliseconds, so a coarse one would add
            // several percent to its time.
            while (task->GetProgress() < 1.0f && Clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (task->GetProgress() >= 1.0f)
                run.mSeconds = Seconds(start, Clock::now());
            downloader.RemoveAllDownloaders();
            run.mPeakMib = peak.GrowthMib();
            run.mSlowest = SlowestRequestGap(package.mServed.Server().Requests());
            package.mServed.Server().ClearRequests();
            downloader.DestroyTask(task);
        }
    }
    ResourceManifest::SetShared(_null);
    std::filesystem::remove(path);
    return run;
}

void ChunkedAgainstRangeRequests(benchmark::State& state)
{
    int downloaders = int(state.range(0));
    Package& package = Shared();
    String url = package.mServed.Url();
    WebHandle handle = CreateWebHandle(false);
    double ranges = 0, whole = 0, chunked = 0, slowestRange = 0, slowestChunked = 0, peak = 0;
    double rangeCpu = 0, wholeCpu = 0, chunkedCpu = 0;
    for (auto _ : state) {
        double cpu = ProcessCpuSeconds();
        double wholeSeconds = FetchWhole(handle, url, _PACKAGE_SIZE);
        wholeCpu += ProcessCpuSeconds() - cpu;
        cpu = ProcessCpuSeconds();
        double rangeSeconds = FetchRanges(handle, url, _PACKAGE_SIZE, _RANGE, slowestRange);
        rangeCpu += ProcessCpuSeconds() - cpu;
        cpu = ProcessCpuSeconds();
        ChunkedRun run = FetchChunked(downloaders);
        chunkedCpu += ProcessCpuSeconds() - cpu;
        if (wholeSeconds < 0 || rangeSeconds < 0 || run.mSeconds < 0) {
            state.SkipWithError("a transfer failed");
            break;
        }
        whole += wholeSeconds;
        ranges += rangeSeconds;
        chunked += run.mSeconds;
        slowestChunked = std::max(slowestChunked, run.mSlowest);
        peak = std::max(peak, run.mPeakMib);
        state.SetIterationTime(run.mSeconds);
    }
    FreeWebHandle(handle);
    double mib = double(_PACKAGE_SIZE) / (1 << 20) * double(state.iterations());
    state.counters["chunked_mib_s"] = mib / chunked;
    state.counters["range_mib_s"] = mib / ranges;
    state.counters["whole_mib_s"] = mib / whole;
    state.counters["ratio_vs_ranges"] = ranges / chunked;
    state.counters["chunked_cpu_ms_per_mib"] = chunkedCpu * 1000 / mib;
    state.counters["range_cpu_ms_per_mib"] = rangeCpu * 1000 / mib;
    state.counters["whole_cpu_ms_per_mib"] = wholeCpu * 1000 / mib;
    state.counters["slowest_chunked_ms"] = slowestChunked * 1000;
    state.counters["slowest_range_ms"] = slowestRange * 1000;
    state.counters["peak_mib"] = peak;
}

} // namespace

BENCHMARK(ChunkedAgainstRangeRequests)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
