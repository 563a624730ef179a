/*
 * Runs queued jobs on one thread, in cycles, with a handshake at start and stop. Start launches
 * the thread and, unless suspended, waits until Run reports in; Run calls each entry without
 * holding the queue lock and puts back those that return true. mInterval doubles as the stop flag,
 * so one store ends the sleep, the batch and the loop. Leftover entries go through ClearQueue to
 * the drop function, if there is one.
 */
#include "download/worker_thread.h"

#include "common/assert.h"

#include <chrono>
#include <system_error>
#include <unistd.h>

namespace Vexel {

WorkerThread::~WorkerThread()
{
    Stop();
    if (mThread.joinable()) {
        // Only a worker destroyed from its own job gets here; its thread cannot join itself.
        VEXEL_CHECK(mThread.get_id() != std::this_thread::get_id());
        mThread.detach();
    }
    ClearQueue();
}

WorkerThread* WorkerThread::Create(JobFunction job, void* userData, DropFunction drop)
{
    auto* worker = new WorkerThread();
    worker->mDrop = drop;
    worker->Enqueue(job, userData, 0);
    if (!worker->Start(_DEFAULT_INTERVAL, false)) {
        // The destructor's ClearQueue passes userData to drop, so a caller that gave one must not
        // free it after a null return.
        delete worker;
        return _null;
    }
    return worker;
}

void WorkerThread::Destroy(WorkerThread* worker)
{
    delete worker;
}

bool WorkerThread::Start(int interval, bool suspended)
{
    if (mThread.joinable())
        return false;
    {
        std::lock_guard<std::mutex> lock(mWakeLock);
        mStarted = false;
        mLaunched = false;
        mResumed = !suspended;
        // Replaces the stop value left by an earlier Stop, so the worker can be started again.
        mInterval.store(interval);
    }
    try {
        mThread = std::thread(&WorkerThread::Run, this);
    } catch (const std::system_error&) {
        return false;
    }
    std::unique_lock<std::mutex> lock(mWakeLock);
    mLaunched = true;
    mWake.notify_all();
    if (!suspended)
        mWake.wait(lock, [this] { return mStarted; });
    return true;
}

void WorkerThread::Resume()
{
    std::lock_guard<std::mutex> lock(mWakeLock);
    mResumed = true;
    mWake.notify_all();
}

void WorkerThread::Enqueue(JobFunction job, void* userData, _dword parameter)
{
    if (IsStopRequested() || job == _null)
        return;
    std::lock_guard<std::mutex> lock(mQueueLock);
    mJobs.Enqueue(Entry{job, userData, parameter});
}

void WorkerThread::Stop()
{
    if (!mThread.joinable())
        return;
    {
        // Stored under the wake lock so that a thread between testing the flag and waiting cannot
        // miss the notification. mStopNotify runs with this lock held, so it must not call Sleep,
        // Resume or SetStopNotify.
        std::lock_guard<std::mutex> lock(mWakeLock);
        mInterval.store(_STOP_REQUESTED);
        mWake.notify_all();
        if (mStopNotify != _null)
            mStopNotify(mStopNotifyContext);
    }
    if (mThread.get_id() == std::this_thread::get_id())
        return;
    mThread.join();
    ClearQueue();
}

bool WorkerThread::Sleep(_dword milliseconds)
{
    std::unique_lock<std::mutex> lock(mWakeLock);
    // The predicate keeps other wake-ups from cutting the sleep short; wait_for returns true on a
    // stop, hence the negation.
    return !mWake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return IsStopRequested(); });
}

void WorkerThread::SetStopNotify(StopNotify notify, void* context)
{
    std::lock_guard<std::mutex> lock(mWakeLock);
    mStopNotify = notify;
    mStopNotifyContext = context;
}

bool WorkerThread::TakeFront(Entry& entry)
{
    std::lock_guard<std::mutex> lock(mQueueLock);
    if (mJobs.Length() == 0)
        return false;
    entry = mJobs.Front();
    mJobs.Dequeue();
    return true;
}

void WorkerThread::ClearQueue()
{
    std::lock_guard<std::mutex> lock(mQueueLock);
    while (mJobs.Length() > 0) {
        // The queue lock is held here, so a drop function must not enqueue on this worker.
        if (mDrop != _null)
            mDrop(mJobs.Front().mUserData);
        mJobs.Dequeue();
    }
}

void WorkerThread::Run()
{
    mThreadId.store(_dword(gettid()));
    {
        std::unique_lock<std::mutex> lock(mWakeLock);
        mStarted = true;
        mWake.notify_all();
        // No job runs before Start has stored the thread: a job may stop its own worker.
        mWake.wait(lock, [this] { return mLaunched && (mResumed || IsStopRequested()); });
    }
    while (!IsStopRequested()) {
        _dword count;
        {
            std::lock_guard<std::mutex> lock(mQueueLock);
            // Counting first bounds the batch: a job that asks to run again waits for the next
            // cycle.
            count = mJobs.Length();
        }
        mIdle.store(count == 0 ? 1 : 0);
        for (_dword i = 0; i < count; i++) {
            Entry entry;
            if (!TakeFront(entry))
                break;
            if (entry.mJob(this, entry.mUserData, entry.mParameter)) {
                std::lock_guard<std::mutex> lock(mQueueLock);
                // Queued directly because Enqueue refuses entries once a stop is requested, and
                // this one must still reach ClearQueue.
                mJobs.Enqueue(entry);
            }
            if (IsStopRequested())
                break;
        }
        if (IsStopRequested())
            break;
        bool queued;
        {
            std::lock_guard<std::mutex> lock(mQueueLock);
            queued = mJobs.Length() > 0;
        }
        int interval = mInterval.load();
        // An interval of 100 sleeps 100 ms with jobs queued and 1000 ms without; 0 starts the next
        // cycle at once.
        if (interval > 0)
            Sleep(_dword(queued ? interval : interval * 10));
    }
}

} // namespace Vexel
