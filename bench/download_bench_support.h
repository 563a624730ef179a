// What the download benchmarks share: a package of noise served from the loopback test server,
// the two libcurl baselines (the whole package in one stream, back-to-back range requests on one
// connection), and the process's CPU time and peak memory.
#pragma once

#include "download/http_transfer.h"
#include "download/web_job.h"
#include "support/http_test_server.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace VexelBench {

using Clock = std::chrono::steady_clock;

inline Vexel::String Wide(const std::string& text)
{
    return Vexel::String(std::u16string(text.begin(), text.end()));
}

inline double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

inline double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One field of /proc/self/status in KiB (VmRSS, VmHWM), 0 when it cannot be read.
inline double StatusKib(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1));
    return 0;
}

// Peak resident memory from here on: the kernel's high-water mark is reset to the present size,
// so a large buffer made before (the served package) does not hide what the measured part adds.
class PeakMemory {
public:
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        mStartKib = StatusKib("VmRSS");
    }
    // MiB the peak rose above the resident size at the start.
    double GrowthMib() const { return std::max(0.0, StatusKib("VmHWM") - mStartKib) / 1024.0; }

private:
    double mStartKib;
};

// size pseudo-random bytes: nothing in them compresses or repeats.
inline std::string NoiseBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    unsigned value = 12345;
    for (char& c : bytes) {
        value = value * 1103515245 + 12345;
        c = char(value >> 16);
    }
    return bytes;
}

// A package served at "/package.bin" by a loopback server, which keeps the only copy of its bytes.
class ServedPackage {
public:
    explicit ServedPackage(std::string bytes) : mSize(bytes.size())
    {
        std::vector<VexelTest::HttpReply> replies(1);
        replies[0].mBody = std::move(bytes);
        mServer.Serve("/package.bin", std::move(replies));
    }

    std::size_t Size() const { return mSize; }
    Vexel::String Url(const char* suffix = "") const { return Wide(mServer.Url("/package.bin") + suffix); }
    VexelTest::HttpTestServer& Server() { return mServer; }

private:
    std::size_t mSize;
    VexelTest::HttpTestServer mServer;
};

inline void CountBytes(const Vexel::_byte*, Vexel::_dword size, Vexel::_dword, void* total, void*)
{
    *static_cast<Vexel::_qword*>(total) += size;
}

// The whole package in one request; -1 when it did not arrive whole.
inline double FetchWhole(Vexel::WebHandle handle, const Vexel::String& url, std::size_t size)
{
    Vexel::_qword total = 0;
    auto start = Clock::now();
    Vexel::StartWebDownload(url, CountBytes, &total, nullptr, -1, 0, -1, handle, u"", nullptr);
    double seconds = Seconds(start, Clock::now());
    return total == size ? seconds : -1;
}

// Back-to-back range requests of rangeSize on the handle's connection; slowest is raised to the
// slowest single request. -1 when not every byte arrived.
inline double FetchRanges(Vexel::WebHandle handle, const Vexel::String& url, std::size_t size, int rangeSize,
                          double& slowest)
{
    Vexel::_qword total = 0;
    auto start = Clock::now();
    for (std::size_t offset = 0; offset < size; offset += std::size_t(rangeSize)) {
        auto before = Clock::now();
        int end = int(std::min(offset + std::size_t(rangeSize), size));
        Vexel::StartWebDownload(url, CountBytes, &total, nullptr, -1, int(offset), end, handle, u"", nullptr);
        slowest = std::max(slowest, Seconds(before, Clock::now()));
    }
    double seconds = Seconds(start, Clock::now());
    return total == size ? seconds : -1;
}

// The longest time between two requests one after the other on the same connection, from the
// server's records: on a client that asks again as soon as an answer is in, its slowest request.
inline double SlowestRequestGap(const std::vector<VexelTest::HttpRequestRecord>& requests)
{
    double slowest = 0;
    for (std::size_t i = 0; i < requests.size(); i++)
        for (std::size_t j = i + 1; j < requests.size(); j++)
            if (requests[j].mConnection == requests[i].mConnection) {
                slowest = std::max(slowest, Seconds(requests[i].mArrived, requests[j].mArrived));
                break;
            }
    return slowest;
}

} // namespace VexelBench
