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
    mProgress.wait(lock, [&] { return mStopping || mQueued == 0 || mQueued + size <= mLimit; });
    if (mStopping || mThreads.empty()) {
        lock.unlock();
        Item item{res, std::move(bytes)};
        mWrite(&item, 1, mContext);
        return;
    }
    mQueue.push_back({res, std::move(bytes)});
    mQueued += size;
    mWork.notify_one();
}

void ResourceWriter::Wait()
{
    std::unique_lock<std::mutex> lock(mLock);
    mProgress.wait(lock, [this] { return mQueue.empty() && mWriting == 0; });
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

void ResourceWriter::Run()
{
    std::vector<Item> batch;
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
        mWork.wait(lock, [this] { return mStopping || !mQueue.empty(); });
        // A stop still writes everything queued before it.
        if (mQueue.empty())
            return;
        _qword size = 0;
        while (!mQueue.empty() && batch.size() < _MAX_BATCH) {
            size += mQueue.front().mBytes.Size();
            batch.push_back(std::move(mQueue.front()));
            mQueue.pop_front();
        }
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
