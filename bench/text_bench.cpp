// Text services in characters per second, each beside a baseline measured in the same process:
// C's snprintf on narrow text for Format, a plain widening copy loop for the conversions and reads.
// The "x_baseline" counter is the speed relative to that baseline (1.0 = as fast).
#include "common/memory.h"
#include "common/string_encoding.h"
#include "common/string_formatter.h"
#include "common/text_buffer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using namespace Vexel;

namespace {

// CPU time of this thread: other work on the machine does not skew one side of a ratio.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return time_point(duration(std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec));
    }
};

// Characters per second of work() run repeatedly for about 50 ms.
template <typename Work>
double MeasureRate(std::size_t charactersPerRun, Work work)
{
    std::size_t runs = 0;
    auto start = Clock::now();
    std::chrono::duration<double> elapsed{};
    // Batches keep the cost of reading the clock out of the figure.
    do {
        for (int i = 0; i < 64; i++)
            work();
        runs += 64;
        elapsed = Clock::now() - start;
    } while (elapsed.count() < 0.05);
    return double(runs * charactersPerRun) / elapsed.count();
}

// Runs the benchmark loop and reports its rate and the ratio to the baseline rate.
template <typename Work>
void Report(benchmark::State& state, std::size_t charactersPerRun, double baselineRate, Work work)
{
    auto start = Clock::now();
    std::size_t runs = 0;
    for (auto _ : state) {
        work();
        runs++;
    }
    std::chrono::duration<double> elapsed = Clock::now() - start;
    double rate = elapsed.count() > 0 ? double(runs * charactersPerRun) / elapsed.count() : 0;
    state.counters["chars_per_s"] = benchmark::Counter(double(runs * charactersPerRun), benchmark::Counter::kIsRate);
    state.counters["x_baseline"] = baselineRate > 0 ? rate / baselineRate : 0;
}

// Mixed text: mostly ASCII with two- and three-byte characters, as in the launcher's pages.
std::u16string SampleText(std::size_t units)
{
    const std::u16string pattern = u"Server list \u00E9t\u00E9 \u670D\u52A1\u5668 name=value, 12345;\r\n";
    std::u16string text;
    while (text.size() < units)
        text += pattern;
    text.resize(units);
    return text;
}

std::string SampleUtf8(std::size_t units)
{
    std::u16string wide = SampleText(units);
    _dword length = 0;
    char* bytes = StringEncoding::UnicodeToUTF8(_null, 0, wide.c_str(), -1, &length);
    std::string result(bytes, length);
    Free(bytes);
    return result;
}

// The widening copy every conversion is compared with.
void CopyWiden(const std::string& from, std::vector<char16_t>& to)
{
    for (std::size_t i = 0; i < from.size(); i++)
        to[i] = char16_t(static_cast<unsigned char>(from[i]));
    benchmark::DoNotOptimize(to.data());
}

double CopyRate(const std::string& bytes)
{
    std::vector<char16_t> to(bytes.size() + 1);
    return MeasureRate(bytes.size(), [&] { CopyWiden(bytes, to); });
}

const std::size_t _TEXT_UNITS = 4096;

void BM_Format(benchmark::State& state)
{
    char narrow[256];
    char16_t wide[256];
    auto narrowWork = [&] {
        int n = std::snprintf(narrow, sizeof(narrow), "%s=%d (%.2f) %.8x [%5s]", "server-name", -1234, 3.14159,
                              0xBEEFu, "ab");
        benchmark::DoNotOptimize(n);
    };
    narrowWork();
    std::size_t characters = std::string(narrow).size();
    double baseline = MeasureRate(characters, narrowWork);
    Report(state, characters, baseline, [&] {
        StringFormatter::FormatTo(wide, 256, u"%ls=%d (%.2f) %.8x [%5ls]", u"server-name", -1234, 3.14159, 0xBEEFu,
                                  u"ab");
        benchmark::DoNotOptimize(wide);
    });
}
BENCHMARK(BM_Format);

void BM_Utf8ToUnicode(benchmark::State& state)
{
    std::string bytes = SampleUtf8(_TEXT_UNITS);
    std::vector<char16_t> to(bytes.size() + 1);
    double baseline = CopyRate(bytes);
    Report(state, bytes.size(), baseline, [&] {
        StringEncoding::UTF8ToUnicode(to.data(), _dword(to.size()), bytes.c_str());
        benchmark::DoNotOptimize(to.data());
    });
}
BENCHMARK(BM_Utf8ToUnicode);

void BM_UnicodeToUtf8(benchmark::State& state)
{
    std::u16string text = SampleText(_TEXT_UNITS);
    std::string bytes = SampleUtf8(_TEXT_UNITS);
    std::vector<char> to(bytes.size() + 1);
    double baseline = CopyRate(bytes);
    Report(state, bytes.size(), baseline, [&] {
        StringEncoding::UnicodeToUTF8(to.data(), _dword(to.size()), text.c_str());
        benchmark::DoNotOptimize(to.data());
    });
}
BENCHMARK(BM_UnicodeToUtf8);

void BM_AnsiToUnicode(benchmark::State& state)
{
    std::string bytes = SampleUtf8(_TEXT_UNITS);
    std::vector<char16_t> to(bytes.size() + 1);
    double baseline = CopyRate(bytes);
    Report(state, bytes.size(), baseline, [&] {
        StringEncoding::AnsiToUnicode(to.data(), _dword(to.size()), bytes.c_str(), int(bytes.size()));
        benchmark::DoNotOptimize(to.data());
    });
}
BENCHMARK(BM_AnsiToUnicode);

void BM_UnicodeToAnsi(benchmark::State& state)
{
    std::u16string text = SampleText(_TEXT_UNITS);
    std::string bytes = SampleUtf8(_TEXT_UNITS);
    std::vector<char> to(bytes.size() + 1);
    double baseline = CopyRate(bytes);
    Report(state, bytes.size(), baseline, [&] {
        StringEncoding::UnicodeToAnsi(to.data(), _dword(to.size()), text.c_str(), int(text.size()));
        benchmark::DoNotOptimize(to.data());
    });
}
BENCHMARK(BM_UnicodeToAnsi);

// Every word of a UTF-8 text through TextBuffer::ReadWord.
void BM_TextBufferReadWord(benchmark::State& state)
{
    std::string bytes = SampleUtf8(_TEXT_UNITS);
    double baseline = CopyRate(bytes);
    TextBuffer buffer;
    buffer.Assign(bytes.data(), _dword(bytes.size()), false);
    String word;
    Report(state, bytes.size(), baseline, [&] {
        buffer.SetCursorOffset(0);
        while (buffer.ReadWord(word))
            benchmark::DoNotOptimize(word.Text());
    });
}
BENCHMARK(BM_TextBufferReadWord);

} // namespace
