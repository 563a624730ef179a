// The resource writer: hand-overs from several threads, the bound on queued bytes, a resource
// larger than the bound, and what a stop still writes.
#include "download/download_res.h"
#include "download/resource_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace Vexel;

namespace {

// Every writer below is built with this bound. Hand-overs of 100 to 299 bytes reach it after a
// handful, while the sixty of 10 bytes in the backlog test come to 600 and fit under it together.
constexpr _qword _LIMIT = 1000;

// Context of the write callback. The callback can run on a writer's thread or on the caller's, so
// mLock guards the order and the totals.
struct Tally {
    // Set after the writer is constructed, before the first push; while it is null, Write records
    // a queue of zero.
    ResourceWriter* mWriter = nullptr;
    std::mutex mLock;
    std::vector<int> mOrder;
    _qword mBytes = 0;
    _qword mMostQueued = 0;
    std::size_t mMostBatched = 0;

    static void Write(ResourceWriter::Item* items, std::size_t count, void* context)
    {
        auto* tally = static_cast<Tally*>(context);
        // Read once per call and before mLock is taken, so all items of one batch record the same
        // figure.
        _qword queued = tally->mWriter != nullptr ? tally->mWriter->QueuedBytes() : 0;
        for (std::size_t item = 0; item < count; item++) {
            const ByteBuffer& bytes = items[item].mBytes;
            // Some work per byte, so that hand-overs outrun the writer and the bound is reached.
            _dword sum = 0;
            for (_dword i = 0; i < bytes.Size(); i++)
                sum = sum * 31 + bytes.Data()[i];
            std::lock_guard<std::mutex> lock(tally->mLock);
            tally->mOrder.push_back(items[item].mRes->mOffset);
            // Makes the total depend on sum, so the loop above has a visible result and cannot be
            // dropped as dead code.
            tally->mBytes += bytes.Size() + (sum == 1 ? 1 : 0);
            tally->mMostQueued = std::max(tally->mMostQueued, queued);
            tally->mMostBatched = std::max(tally->mMostBatched, count);
        }
    }
};

// The fill value is the low byte of the size: 5000 bytes are filled with 136.
ByteBuffer Bytes(_dword size)
{
    ByteBuffer buffer;
    EXPECT_TRUE(buffer.Allocate(size));
    std::fill(buffer.Data(), buffer.Data() + size, _byte(size));
    return buffer;
}

} // namespace

TEST(ResourceWriter, HandOversFromManyThreadsStayWithinTheBoundAndAreAllWritten)
{
    Tally tally;
    ResourceWriter writer(Tally::Write, &tally, _LIMIT);
    tally.mWriter = &writer;
    constexpr int _PER_THREAD = 300;
    // Sized once, because the writer is given pointers to the elements and growth would move them.
    // It is destroyed before the writer, so the test may only end after Wait.
    std::vector<DownloadRes> reses(2 * _PER_THREAD);
    // The two threads cover 0 to 299 and 300 to 599, so they never touch the same element.
    auto push = [&](int first) {
        for (int i = first; i < first + _PER_THREAD; i++) {
            reses[std::size_t(i)].mOffset = i;
            writer.Push(&reses[std::size_t(i)], Bytes(_dword(100 + i % 200)));
        }
    };
    std::thread other(push, _PER_THREAD);
    push(0);
    other.join();
    // The join comes first: otherwise the other thread could still push after the wait had ended.
    writer.Wait();
    EXPECT_EQ(writer.QueuedBytes(), 0u);
    _qword expected = 0;
    // Sizes run from 100 to 299 three times, 39900 bytes a round and 119700 in all, over a hundred
    // times the bound, so pushing has to wait for writing.
    for (int i = 0; i < 2 * _PER_THREAD; i++)
        expected += _qword(100 + i % 200);
    std::lock_guard<std::mutex> lock(tally.mLock);
    EXPECT_EQ(tally.mBytes, expected);
    EXPECT_EQ(tally.mOrder.size(), std::size_t(2 * _PER_THREAD));
    EXPECT_LE(tally.mMostQueued, _LIMIT);
    EXPECT_LE(tally.mMostBatched, ResourceWriter::_MAX_BATCH);
    std::sort(tally.mOrder.begin(), tally.mOrder.end());
    // In a sorted list std::unique returns the end only if nothing repeats; together with the size
    // of 600 this means no hand-over was lost or written twice.
    EXPECT_EQ(std::unique(tally.mOrder.begin(), tally.mOrder.end()), tally.mOrder.end());
}

TEST(ResourceWriter, AResourceOverTheBoundPassesAndAStopWritesWhatIsQueued)
{
    Tally tally;
    DownloadRes big, small, late;
    {
        ResourceWriter writer(Tally::Write, &tally, _LIMIT);
        // Five times the bound: a push that waited for 5000 bytes of room would never return.
        writer.Push(&big, Bytes(5000));
        writer.Push(&small, Bytes(10));
        writer.Stop();
        // Read without the lock, which relies on Stop returning only after the queued writes are
        // done.
        EXPECT_EQ(tally.mBytes, 5010u);
        // After the stop a hand-over is written at once by the caller.
        writer.Push(&late, Bytes(7));
        EXPECT_EQ(tally.mBytes, 5017u);
    }
    EXPECT_EQ(tally.mOrder.size(), 3u);
}

// While every writer is held up, hand-overs queue; once free, a writer takes them in batches of
// at most _MAX_BATCH, each in the order it came, and every one exactly once.
TEST(ResourceWriter, ABacklogIsTakenInBatchesInOrder)
{
    // A write function that blocks until mOpen is set, so that a backlog builds up behind it.
    struct Gate {
        std::mutex mLock;
        std::condition_variable mChanged;
        bool mOpen = false;
        int mWaiting = 0;
        std::vector<std::vector<int>> mBatches;

        static void Write(ResourceWriter::Item* items, std::size_t count, void* context)
        {
            auto* gate = static_cast<Gate*>(context);
            std::unique_lock<std::mutex> lock(gate->mLock);
            gate->mWaiting++;
            gate->mChanged.notify_all();
            // The wait releases mLock, so further writers can come in and be held here too.
            gate->mChanged.wait(lock, [gate] { return gate->mOpen; });
            std::vector<int> batch;
            for (std::size_t i = 0; i < count; i++)
                batch.push_back(items[i].mRes->mOffset);
            gate->mBatches.push_back(batch);
        }
    } gate;
    constexpr int _COUNT = 60;
    std::vector<DownloadRes> reses(_COUNT);
    ResourceWriter writer(Gate::Write, &gate, _LIMIT);
    // 60 pushes of 10 bytes stay below the bound of 1000. If they reached it, Push would wait for
    // a writer that the closed gate is holding, and the test would hang.
    for (int i = 0; i < _COUNT; i++) {
        reses[std::size_t(i)].mOffset = i;
        writer.Push(&reses[std::size_t(i)], Bytes(10));
    }
    {
        std::unique_lock<std::mutex> lock(gate.mLock);
        gate.mChanged.wait(lock, [&gate] { return gate.mWaiting > 0; });
        // Never reset, so later batches pass the gate without stopping.
        gate.mOpen = true;
        gate.mChanged.notify_all();
    }
    writer.Wait();
    std::vector<int> all;
    std::size_t largest = 0;
    for (const std::vector<int>& batch : gate.mBatches) {
        EXPECT_TRUE(std::is_sorted(batch.begin(), batch.end()));
        largest = std::max(largest, batch.size());
        all.insert(all.end(), batch.begin(), batch.end());
    }
    // Tests for equality, not just the limit: with this backlog at least one batch has to be full.
    EXPECT_EQ(largest, ResourceWriter::_MAX_BATCH);
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), std::size_t(_COUNT));
    for (int i = 0; i < _COUNT; i++)
        EXPECT_EQ(all[std::size_t(i)], i);
}

// A resource with nothing after it to batch with is still written, without anyone waiting for it.
TEST(ResourceWriter, ALoneResourceIsWrittenWithoutAFlush)
{
    Tally tally;
    DownloadRes res;
    ResourceWriter writer(Tally::Write, &tally, _LIMIT);
    writer.Push(&res, Bytes(10));
    // Neither Wait nor Stop is called before this check, so the write has to come about by itself.
    EXPECT_TRUE(VexelTest::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(tally.mLock);
        return tally.mBytes == 10;
    }));
}
