#include "download/resource_writer.h"

#include "common/log.h"

#include <algorithm>
#include <system_error>

namespace Vexel {

ResourceWriter::ResourceWriter(WriteFunction write, void* context, _qword limit)
    : mWrite(write), mContext(context), mLimit(limit)
{
}

ResourceWriter::~ResourceWriter()
{
    Stop();
}

void ResourceWriter::Push(DownloadRes* res, ByteBuffer&& bytes)
{
    std::unique_lock<std::mutex> lock(mLock);
    // The threads start with the first resource: most downloaders never finish one.
    if (!mStarted && !mStopping) {
        mStarted = true;
        unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, _MAX_THREADS);
        try {
            while (mThreads.size() < count)
                mThreads.emplace_back(&ResourceWriter::Run, this);
        } catch (const std::system_error&) {
            if (mThreads.empty())
                WarningLog(u"[DL] Can not start the resource writer; resources are written as they arrive");
        }
    }
    _qword size = bytes.Size();
    auto room = [&] { return mStopping || mQueued == 0 || mQueued + size <= mLimit; };
    if (!room()) {
        // The queue is full: the writers stop waiting for a fuller batch.
        mBlocked++;
        mWork.notify_all();
        mProgress.wait(lock, room);
        mBlocked--;
    }
    if (mStopping || mThreads.empty()) {
        lock.unlock();
        Item item{res, std::move(bytes)};
        mWrite(&item, 1, mContext);
        return;
    }
    bool first = mQueue.empty();
    mQueue.push_back({{res, std::move(bytes)}, Clock::now()});
    mQueued += size;
    mWaitingBytes += size;
    // A writer waiting for a fuller batch wakes at its deadline anyway: waking it for every
    // resource would only cost a thread switch each.
    if (first || BatchReady())
        mWork.notify_one();
}

void ResourceWriter::Wait()
{
    std::unique_lock<std::mutex> lock(mLock);
    mFlushing++;
    mWork.notify_all();
    mProgress.wait(lock, [this] { return mQueue.empty() && mWriting == 0; });
    mFlushing--;
}

void ResourceWriter::Stop()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mStopping = true;
        threads.swap(mThreads);
        mWork.notify_all();
        mProgress.notify_all();
    }
    for (std::thread& thread : threads)
        thread.join();
}

_qword ResourceWriter::QueuedBytes()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mQueued;
}

bool ResourceWriter::BatchReady() const
{
    return mStopping || mBlocked > 0 || mFlushing > 0 || mQueue.size() >= _MAX_BATCH
        || mWaitingBytes >= _BATCH_BYTES || Clock::now() >= mQueue.front().mArrived + _BATCH_WAIT;
}

void ResourceWriter::Run()
{
    std::vector<Item> batch;
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
        mWork.wait(lock, [this] { return mStopping || !mQueue.empty(); });
        // A stop still writes everything queued before it.
        if (mQueue.empty())
            return;
        if (!BatchReady()) {
            mWork.wait_until(lock, mQueue.front().mArrived + _BATCH_WAIT);
            // Woken by a hand-over or a flush, or the wait is over: look again (another thread may
            // have taken the queue meanwhile).
            if (mQueue.empty() || !BatchReady())
                continue;
        }
        _qword size = 0;
        while (!mQueue.empty() && batch.size() < _MAX_BATCH) {
            size += mQueue.front().mItem.mBytes.Size();
            batch.push_back(std::move(mQueue.front().mItem));
            mQueue.pop_front();
        }
        mWaitingBytes -= size;
        mWriting++;
        lock.unlock();
        mWrite(batch.data(), batch.size(), mContext);
        batch.clear();
        lock.lock();
        mQueued -= size;
        mWriting--;
        mProgress.notify_all();
    }
}

} // namespace Vexel
