// Our pack and unpack against direct zlib and liblzma calls on the same data, timed alternately
// in one loop. ratio_vs_direct > 1 means faster than calling the library directly.
#include "common/packing.h"

#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Text-like data (file lists with numbers, like manifests): zlib packs it about 6:1, LZMA 8:1.
const std::string& Data()
{
    static const std::string sData = [] {
        std::string data;
        unsigned value = 7;
        // The size is checked before a whole line is added, so the text ends slightly above 1 MiB.
        // Callers therefore use size() and not the constant.
        while (data.size() < (1u << 20)) {
            value = value * 1103515245 + 12345;
            // Both numbers come from the same generator step. The first step from seed 7 gives
            // 3429651764, hence item_2332.png followed by 27733.
            data += "resource\\textures\\item_" + std::to_string((value >> 16) % 5000) + ".png ";
            data += std::to_string((value >> 8) & 0xFFFF) + "\n";
        }
        return data;
    }();
    return sData;
}

// PackBuffer and UnpackBuffer work in place, so each timed run needs a newly filled buffer.
// Filling it counts towards our time. The size must fit in a _dword.
Vexel::ByteBuffer Buffer(const std::string& bytes)
{
    Vexel::ByteBuffer buffer;
    buffer.Assign(bytes.data(), Vexel::_dword(bytes.size()));
    return buffer;
}

std::string DirectZlibPack(const std::string& data)
{
    // compressBound gives the worst-case packed size, so the output always has room. length goes
    // in as that capacity and comes back as the bytes written, to which the string is then cut.
    uLongf length = compressBound(uLong(data.size()));
    std::string out(length, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()), data.size());
    out.resize(length);
    return out;
}

// size must be the original length, since a zlib stream does not record it; the caller has to keep
// it.
void DirectZlibUnpack(const std::string& packed, std::size_t size)
{
    std::string out(size, '\0');
    uLongf length = size;
    uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(packed.data()),
        packed.size());
    benchmark::DoNotOptimize(out.data());
}

lzma_options_lzma LzmaOptions()
{
    lzma_options_lzma options;
    // The preset fills every field, so it has to come before the two overrides below, or it would
    // undo them.
    lzma_lzma_preset(&options, 9);
    options.dict_size = 1u << 24;
    options.nice_len = 32;
    return options;
}

// Writes a raw LZMA1 stream, which has no header describing its settings. DirectLzmaUnpack must
// therefore build its filter from the same LzmaOptions.
std::string DirectLzmaPack(const std::string& data)
{
    lzma_options_lzma options = LzmaOptions();
    // The filter holds only a pointer to options, which must outlive the call. The
    // LZMA_VLI_UNKNOWN entry ends the array.
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Leaves room for data that grows when packed: 3000 input bytes get 3000 + 1000 + 128 = 4128
    // bytes of output.
    std::string out(data.size() + data.size() / 3 + 128, '\0');
    std::size_t written = 0;
    lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
        reinterpret_cast<uint8_t*>(out.data()), &written, out.size());
    out.resize(written);
    return out;
}

void DirectLzmaUnpack(const std::string& packed, std::size_t size)
{
    lzma_options_lzma options = LzmaOptions();
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::string out(size, '\0');
    // Both are positions that the decoder advances, so they must start at 0.
    std::size_t in = 0, written = 0;
    lzma_raw_buffer_decode(filters, nullptr, reinterpret_cast<const uint8_t*>(packed.data()), &in, packed.size(),
        reinterpret_cast<uint8_t*>(out.data()), &written, out.size());
    benchmark::DoNotOptimize(out.data());
}

template <typename Ours, typename Direct>
void Alternate(benchmark::State& state, Ours ours, Direct direct)
{
    double oursTotal = 0, directTotal = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        ours();
        auto middle = Clock::now();
        direct();
        auto end = Clock::now();
        double seconds = std::chrono::duration<double>(middle - start).count();
        oursTotal += seconds;
        directTotal += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(seconds);
    }
    // Counts unpacked bytes for packing and unpacking alike, which keeps the two throughputs
    // comparable.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Data().size()));
    state.counters["ratio_vs_direct"] = directTotal / oursTotal;
}

void BM_Pack(benchmark::State& state)
{
    Vexel::_dword method = Vexel::_dword(state.range(0));
    const std::string& data = Data();
    Alternate(
        state,
        [&] {
            Vexel::ByteBuffer buffer = Buffer(data);
            Vexel::PackBuffer(buffer, method);
            // The packed size is the same on every pass, so overwriting the counter loses nothing.
            state.counters["packed_bytes"] = buffer.Size();
        },
        [&] {
            benchmark::DoNotOptimize(method == Vexel::_PACK_DEFLATE ? DirectZlibPack(data) : DirectLzmaPack(data));
        });
}

void BM_Unpack(benchmark::State& state)
{
    Vexel::_dword method = Vexel::_dword(state.range(0));
    const std::string& data = Data();
    Vexel::ByteBuffer packed = Buffer(data);
    Vexel::PackBuffer(packed, method);
    // Keeps the packed form apart from the working buffer, because each unpack overwrites its
    // input and the next pass must start from packed bytes again.
    const std::string container(reinterpret_cast<const char*>(packed.Data()), packed.Size());
    // The direct side unpacks its own library's output, prepared here so that packing stays
    // outside the timed loop.
    const std::string direct = method == Vexel::_PACK_DEFLATE ? DirectZlibPack(data) : DirectLzmaPack(data);
    Alternate(
        state,
        [&] {
            Vexel::ByteBuffer buffer = Buffer(container);
            Vexel::UnpackBuffer(buffer);
            benchmark::DoNotOptimize(buffer.Data());
        },
        [&] {
            if (method == Vexel::_PACK_DEFLATE)
                DirectZlibUnpack(direct, data.size());
            else
                DirectLzmaUnpack(direct, data.size());
        });
}

} // namespace

// Argument: 0 zlib, 1 LZMA.
BENCHMARK(BM_Pack)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_Unpack)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
