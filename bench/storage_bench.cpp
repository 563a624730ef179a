// Resource storage speed: 10,000 resources of 1-20 KiB written and then read in random order
// through a hash archive, a disk archive (one file per resource), a SQLite table, and - the
// ceiling - one plain file with an in-memory index and one pread per resource. Every backend
// reports writes/s and reads/s; the others also report their read and write rates as a ratio of
// the plain file's and of SQLite's from the same run.
#include "common/digest.h"
#include "common/log.h"
#include "storage/archive_disk.h"
#include "storage/archive_hash.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Vexel;
namespace fs = std::filesystem;

namespace {

// Also the number each phase's time is divided into: every write phase and every read phase must
// handle exactly this many resources for the rates to hold.
constexpr int _COUNT = 10000;

// The resources all backends store. The index i ties the vectors together: size, offset, name and
// digest of resource i stand at position i, while mReadOrder holds such indices.
struct Workload {
    std::vector<std::size_t> mSizes;
    std::vector<std::size_t> mOffsets;  // into mPool
    std::vector<int> mReadOrder;
    std::vector<unsigned char> mPool;
    std::vector<std::u16string> mNames;
    std::vector<Digest> mDigests;  // computed up front: callers hand archives a known digest

    Workload()
    {
        // The fixed seed gives every run the same sizes, contents and read order, so figures from
        // different runs describe the same work.
        std::mt19937 random(12345);
        // The resources are overlapping slices of this 1 MiB of noise. At about 10.5 KiB on
        // average, 10,000 separate ones would take some 100 MiB of memory.
        mPool.resize(1 << 20);
        for (unsigned char& byte : mPool)
            byte = static_cast<unsigned char>(random());
        for (int i = 0; i < _COUNT; i++) {
            // The remainder runs from 0 to 19,456, so sizes run from 1,024 to 20,480 bytes. The 20
            // KiB read buffers below rely on that upper limit.
            mSizes.push_back(1024 + random() % (19 * 1024 + 1));
            // Leaves room for the largest size behind every offset: the highest is 1,048,576 -
            // 20,480 - 1 = 1,028,095, and 20,480 bytes from there still end inside the pool.
            mOffsets.push_back(random() % (mPool.size() - 20 * 1024));
            std::string name = "res\\" + std::to_string(i) + ".bin";
            mNames.emplace_back(name.begin(), name.end());
            mReadOrder.push_back(i);
        }
        for (int i = 0; i < _COUNT; i++)
            mDigests.push_back(ResourceDigest(Data(i), mSizes[std::size_t(i)]));
        // Shuffles the indices 0 to 9,999, so each resource is still read exactly once, but not in
        // the order it was written.
        std::shuffle(mReadOrder.begin(), mReadOrder.end(), random);
    }
    const unsigned char* Data(int i) const { return mPool.data() + mOffsets[std::size_t(i)]; }
};

// Built on the first call. Each benchmark calls this before Measure, which keeps the generation
// and the digests out of the timed phases.
const Workload& Work()
{
    static Workload sWork;
    return sWork;
}

// Operations per second. Zero means not measured, which is how Compare recognises a baseline that
// has not run.
struct Rates {
    double mWrites = 0;
    double mReads = 0;
};
// Set by the two baseline benchmarks and read by Compare in the ones that run after them.
Rates sPlain, sSqlite;

// The process id keeps benchmark processes running at the same time apart. Leftovers from an
// earlier process that had the same id are removed first.
fs::path FreshDirectory(const char* name)
{
    fs::path path = fs::temp_directory_path() / (std::string("vexel-bench-") + name + "-" + std::to_string(getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

// Times the write and read phases of one backend per iteration and reports the rates of the
// fastest round of each: on a shared machine the slower rounds also measure the neighbours.
template <typename Write, typename Read>
Rates Measure(benchmark::State& state, Write write, Read read)
{
    using Clock = std::chrono::steady_clock;
    // Infinity lets the first round replace it whatever its time. The two minimums are kept apart,
    // so the best write and the best read may come from different rounds.
    double writeSeconds = std::numeric_limits<double>::infinity();
    double readSeconds = writeSeconds;
    for (auto _ : state) {
        auto start = Clock::now();
        // Runs again in every round, so it must start its store afresh, and it must leave that
        // store open and ready for the read phase that follows.
        write();
        auto middle = Clock::now();
        read();
        auto end = Clock::now();
        writeSeconds = std::min(writeSeconds, std::chrono::duration<double>(middle - start).count());
        readSeconds = std::min(readSeconds, std::chrono::duration<double>(end - middle).count());
    }
    // A fastest write phase of 0.5 s gives 10,000 / 0.5 = 20,000 writes per second.
    Rates rates{_COUNT / writeSeconds, _COUNT / readSeconds};
    state.counters["writes/s"] = rates.mWrites;
    state.counters["reads/s"] = rates.mReads;
    return rates;
}

// Leaves out the ratios whose baseline has no figures, as when a filter selects only some
// benchmarks; this also avoids dividing by zero.
void Compare(benchmark::State& state, const Rates& rates)
{
    if (sPlain.mReads > 0)
        state.counters["reads/plain"] = rates.mReads / sPlain.mReads;
    if (sSqlite.mReads > 0) {
        state.counters["reads/sqlite"] = rates.mReads / sSqlite.mReads;
        state.counters["writes/sqlite"] = rates.mWrites / sSqlite.mWrites;
    }
}

void PlainPackFile(benchmark::State& state)
{
    const Workload& work = Work();
    fs::path directory = FreshDirectory("plain");
    // Sized up front, so filling it during the timed write phase allocates nothing.
    std::vector<std::pair<off_t, std::size_t>> index(_COUNT);
    std::vector<unsigned char> buffer(20 * 1024);
    int file = -1;
    sPlain = Measure(
        state,
        [&] {
            // The file stays open for the read phase, so the previous round's descriptor is closed
            // only here; the last one is closed after Measure. -1 marks the first round, which has
            // none.
            if (file >= 0)
                close(file);
            file = open((directory / "pack.bin").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
            off_t offset = 0;
            for (int i = 0; i < _COUNT; i++) {
                std::size_t size = work.mSizes[std::size_t(i)];
                // A short write counts as a failure as well, since the index would then describe
                // bytes that are not in the file.
                if (pwrite(file, work.Data(i), size, offset) != ssize_t(size))
                    state.SkipWithError("write failed");
                // The offset is the sum of the sizes before it: sizes 1,500 and 3,000 give offsets
                // 0 and 1,500, and the next resource starts at 4,500.
                index[std::size_t(i)] = {offset, size};
                offset += off_t(size);
            }
        },
        [&] {
            for (int i : work.mReadOrder) {
                auto [offset, size] = index[std::size_t(i)];
                if (pread(file, buffer.data(), size, offset) != ssize_t(size))
                    state.SkipWithError("read failed");
                // Nothing else looks at the bytes, so this tells the compiler that they are
                // needed.
                benchmark::DoNotOptimize(buffer.data());
            }
        });
    close(file);
    fs::remove_all(directory);
}

void SqliteTable(benchmark::State& state)
{
    const Workload& work = Work();
    fs::path directory = FreshDirectory("sqlite");
    sqlite3* database = nullptr;
    sSqlite = Measure(
        state,
        [&] {
            // The previous round's connection is closed before its file is deleted, so the new
            // database starts without any state of the old one.
            if (database != nullptr)
                sqlite3_close(database);
            fs::remove(directory / "data.db");
            sqlite3_open((directory / "data.db").c_str(), &database);
            // An INTEGER PRIMARY KEY is the table's own row id, so a lookup by key needs no second
            // index.
            sqlite3_exec(database, "CREATE TABLE resources (key INTEGER PRIMARY KEY, data BLOB)", nullptr, nullptr,
                         nullptr);
            // One transaction for the whole batch: without it every insert waits for its own sync.
            sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(database, "INSERT INTO resources (key, data) VALUES (?, ?)", -1, &insert, nullptr);
            for (int i = 0; i < _COUNT; i++) {
                sqlite3_bind_int(insert, 1, i);
                // SQLITE_STATIC makes SQLite use the bytes in place instead of copying them. That
                // holds because the pool is never changed and outlives the statement.
                sqlite3_bind_blob(insert, 2, work.Data(i), int(work.mSizes[std::size_t(i)]), SQLITE_STATIC);
                if (sqlite3_step(insert) != SQLITE_DONE)
                    state.SkipWithError("insert failed");
                // A statement that has been stepped must be reset before it takes new bindings.
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
            sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
        },
        [&] {
            sqlite3_stmt* select = nullptr;
            sqlite3_prepare_v2(database, "SELECT data FROM resources WHERE key = ?", -1, &select, nullptr);
            std::vector<unsigned char> buffer(20 * 1024);
            for (int i : work.mReadOrder) {
                sqlite3_bind_int(select, 1, i);
                if (sqlite3_step(select) != SQLITE_ROW)
                    state.SkipWithError("select failed");
                // The blob pointer is valid only until the statement is reset or stepped again, so
                // the copy comes first. It also puts the data in a buffer of the caller, as pread
                // does for the plain file. Columns count from 0, bound parameters from 1.
                std::memcpy(buffer.data(), sqlite3_column_blob(select, 0), std::size_t(sqlite3_column_bytes(select, 0)));
                benchmark::DoNotOptimize(buffer.data());
                sqlite3_reset(select);
            }
            // sqlite3_close refuses to close a connection that still has unfinalized statements,
            // so each phase finalizes its own.
            sqlite3_finalize(select);
        });
    sqlite3_close(database);
    fs::remove_all(directory);
    Compare(state, sSqlite);
}

// The read phase shared by both archives: each resource is opened by name and read whole into one
// reused buffer. A failed open or read marks the benchmark as failed, but the loop goes on.
void ReadAllFrom(benchmark::State& state, IDataArchive& archive)
{
    const Workload& work = Work();
    ByteBuffer buffer;
    for (int i : work.mReadOrder) {
        IDataStream* stream = archive.OpenStream(work.mNames[std::size_t(i)].c_str());
        if (stream == nullptr || !stream->ReadAll(buffer, false))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer.Data());
        // The caller gives up its reference here and deletes the stream only when DropReference
        // says so. The null test is needed because a failed open also gets this far.
        if (stream != nullptr && stream->DropReference())
            delete stream;
    }
}

void HashArchiveFile(benchmark::State& state)
{
    const Workload& work = Work();
    fs::path directory = FreshDirectory("hash");
    std::u16string path = (directory / "data.pak").u16string();
    // Declared before the archive that is given its address, so it is destroyed after it.
    StorageContext context;
    std::unique_ptr<HashArchive> archive;
    Rates rates = Measure(
        state,
        [&] {
            // The assignment destroys the previous round's archive before Create is called with
            // the same path.
            archive = std::make_unique<HashArchive>(&context, u"");
            if (!archive->Create(path.c_str(), _COUNT))
                state.SkipWithError("create failed");
            for (int i = 0; i < _COUNT; i++) {
                std::size_t size = work.mSizes[std::size_t(i)];
                if (!archive->Write(work.mNames[std::size_t(i)].c_str(), work.Data(i), _dword(size),
                                    work.mDigests[std::size_t(i)]))
                    state.SkipWithError("write failed");
            }
        },
        [&] { ReadAllFrom(state, *archive); });
    // Lets go of the archive before the directory beneath it is removed.
    archive.reset();
    fs::remove_all(directory);
    Compare(state, rates);
}

void DiskArchiveFiles(benchmark::State& state)
{
    const Workload& work = Work();
    fs::path directory = FreshDirectory("disk");
    std::u16string root = (directory / "root").u16string();
    StorageContext context;
    std::unique_ptr<DiskArchive> archive;
    Rates rates = Measure(
        state,
        [&] {
            // Removes the last round's tree, so no round meets the files of the one before.
            fs::remove_all(directory / "root");
            archive = std::make_unique<DiskArchive>(&context, u"");
            if (!archive->Create(root.c_str()))
                state.SkipWithError("create failed");
            for (int i = 0; i < _COUNT; i++)
                if (!archive->Write(work.mNames[std::size_t(i)].c_str(), work.Data(i),
                                    _dword(work.mSizes[std::size_t(i)]), Digest()))
                    state.SkipWithError("write failed");
        },
        [&] { ReadAllFrom(state, *archive); });
    archive.reset();
    fs::remove_all(directory);
    Compare(state, rates);
}

// The baselines run first so the archives can be compared with them.
BENCHMARK(PlainPackFile)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
// Comes after the plain file because it reports its reads against it too; its ratios to SQLite are
// 1 by definition.
BENCHMARK(SqliteTable)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HashArchiveFile)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DiskArchiveFiles)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
