// The engine's digests against OpenSSL's MD5 over the same 64 MiB, timed alternately in one loop
// so both see the same machine load. ratio_vs_openssl > 1 means faster than OpenSSL.
#include "common/digest.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <vector>

namespace {

// The bytes are generated once, on the first call, and every benchmark then reads the same vector,
// so runs and digests are comparable.
const std::vector<unsigned char>& Data()
{
    static const std::vector<unsigned char> sData = [] {
        std::vector<unsigned char> data(64u << 20);
        unsigned value = 12345;
        for (unsigned char& c : data) {
            // Unsigned arithmetic wraps modulo 2^32, which is well defined. Bits 16 to 23 are
            // taken because the lowest bits of such a generator repeat after short cycles. The
            // first step gives 3554416254, so the first byte is 220.
            value = value * 1103515245 + 12345;
            c = static_cast<unsigned char>(value >> 16);
        }
        return data;
    }();
    return sData;
}

void OpenSSLMD5(const std::vector<unsigned char>& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(data.data(), data.size(), out, &length, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(out);
}

void CompareWithOpenSSL(benchmark::State& state, Vexel::Digest (*digest)(const void*, std::size_t, std::int64_t))
{
    using Clock = std::chrono::steady_clock;
    // Fetched before the loop, so that generating the data is never timed.
    const auto& data = Data();
    double ours = 0, baseline = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        Vexel::Digest result = digest(data.data(), data.size(), -1);
        benchmark::DoNotOptimize(result);
        // One clock reading ends our half and starts OpenSSL's, so no time falls between the two.
        auto middle = Clock::now();
        OpenSSLMD5(data);
        auto end = Clock::now();
        double oursSeconds = std::chrono::duration<double>(middle - start).count();
        ours += oursSeconds;
        baseline += std::chrono::duration<double>(end - middle).count();
        // Only our half is reported as iteration time, so MinTime counts that alone and the run
        // lasts longer on the wall clock.
        state.SetIterationTime(oursSeconds);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
    // A ratio of totals, not a mean of ratios: 3 s for OpenSSL against 2 s for ours gives 1.5.
    state.counters["ratio_vs_openssl"] = baseline / ours;
}

void BM_OpenSSLMD5(benchmark::State& state)
{
    const auto& data = Data();
    for (auto _ : state)
        OpenSSLMD5(data);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}

} // namespace

BENCHMARK_CAPTURE(CompareWithOpenSSL, ResourceDigest, Vexel::ResourceDigest)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(CompareWithOpenSSL, MD5, Vexel::MD5)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OpenSSLMD5)->Unit(benchmark::kMillisecond);
