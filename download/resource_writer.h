// ResourceWriter: threads that check and write the resources the chunked downloader has received
// in full, so that a downloader's thread goes back to the network at once instead of hashing and
// writing while its connection sits idle. The digest is the costly part and resources are
// independent, so there is one thread per processor (up to _MAX_THREADS); the writes themselves
// meet in the resource manager's lock.
//
// A thread takes queued resources in batches of up to _MAX_BATCH: the digests of a batch are
// computed side by side (see ResourceDigests) for little more than the cost of one. So a thread
// that finds fewer waits a little for more (at most _BATCH_WAIT after the oldest arrived) rather
// than digest them one by one and take the processor from the downloads; it takes them at once
// when they hold _BATCH_BYTES, when a hand-over waits for room, and when a caller waits for the
// writes or stops the writer.
//
// The queue is bounded by bytes: a hand-over waits while the bytes queued are over the limit (a
// resource larger than the limit still passes once the queue is empty), which keeps a slow disk
// from letting received data pile up in memory. Items are taken in the order they came.
#pragma once

#include "common/byte_buffer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Vexel {

struct DownloadRes;

class ResourceWriter {
public:
    struct Item {
        DownloadRes* mRes;
        ByteBuffer mBytes;
    };
    // Runs on a writer thread, with no lock of the writer held, for count resources in the order
    // they came.
    using WriteFunction = void (*)(Item* items, std::size_t count, void* context);
    static constexpr unsigned _MAX_THREADS = 4;
    // As many as the widest digest batch.
    static constexpr std::size_t _MAX_BATCH = 16;
    static constexpr std::chrono::milliseconds _BATCH_WAIT{2};
    static constexpr _qword _BATCH_BYTES = 1 << 20;

    ResourceWriter(WriteFunction write, void* context, _qword limit);
    // Writes what is still queued, then ends the thread.
    ~ResourceWriter();
    ResourceWriter(const ResourceWriter&) = delete;
    ResourceWriter& operator=(const ResourceWriter&) = delete;

    // Queues the resource, waiting while the queue is full. The caller must not hold a lock the
    // write function takes. Without a thread (it could not start) the write runs here.
    void Push(DownloadRes* res, ByteBuffer&& bytes);
    // Waits until everything handed over so far has been written.
    void Wait();
    // Writes what is queued and ends the threads; later hand-overs are written by the caller.
    void Stop();
    // Bytes queued or being written.
    _qword QueuedBytes();

private:
    using Clock = std::chrono::steady_clock;
    struct Queued {
        Item mItem;
        Clock::time_point mArrived;
    };

    void Run();
    // Under the lock: the queue should be taken now.
    bool BatchReady() const;

    WriteFunction mWrite;
    void* mContext;
    const _qword mLimit;

    std::mutex mLock;
    // Writers wait for work; hand-overs and Wait for room and for the end of writing.
    std::condition_variable mWork;
    std::condition_variable mProgress;
    std::deque<Queued> mQueue;
    // Bytes queued plus those being written, and those queued alone.
    _qword mQueued = 0;
    _qword mWaitingBytes = 0;
    // Hand-overs waiting for room, and callers waiting for the writes to end.
    int mBlocked = 0;
    int mFlushing = 0;
    int mWriting = 0;
    bool mStopping = false;
    bool mStarted = false;
    std::vector<std::thread> mThreads;
};

} // namespace Vexel
