#include "download/resource_writer.h"

#include "common/log.h"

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
    // The thread starts with the first resource: most downloaders never finish one.
    if (!mThread.joinable() && !mStopping && !mStartFailed) {
        try {
            mThread = std::thread(&ResourceWriter::Run, this);
        } catch (const std::system_error&) {
            WarningLog(u"[DL] Can not start the resource writer; resources are written as they arrive");
            mStartFailed = true;
        }
    }
    _qword size = bytes.Size();
    mChanged.wait(lock, [&] { return mStopping || mQueued == 0 || mQueued + size <= mLimit; });
    if (mStopping || mStartFailed) {
        lock.unlock();
        mWrite(res, bytes, mContext);
        return;
    }
    mQueue.push_back({res, std::move(bytes)});
    mQueued += size;
    mChanged.notify_all();
}

void ResourceWriter::Wait()
{
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait(lock, [this] { return mQueue.empty() && !mWriting; });
}

void ResourceWriter::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mLock);
        mStopping = true;
        mChanged.notify_all();
    }
    if (mThread.joinable())
        mThread.join();
}

_qword ResourceWriter::QueuedBytes()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mQueued;
}

void ResourceWriter::Run()
{
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
        mChanged.wait(lock, [this] { return mStopping || !mQueue.empty(); });
        // A stop still writes everything queued before it.
        if (mQueue.empty())
            return;
        Item item = std::move(mQueue.front());
        mQueue.pop_front();
        mWriting = true;
        lock.unlock();
        _qword size = item.mBytes.Size();
        mWrite(item.mRes, item.mBytes, mContext);
        item.mBytes.Clear();
        lock.lock();
        mQueued -= size;
        mWriting = false;
        mChanged.notify_all();
    }
}

} // namespace Vexel
