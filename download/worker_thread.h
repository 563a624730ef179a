// WorkerThread: one thread running a queue of jobs; a job may ask to be run again later.
//
// The owner creates it with a job (or fills the queue and starts it), polls the job's own state,
// and stops and destroys it. The thread runs the queued jobs in batches and sleeps between
// batches: one interval while jobs are queued, ten intervals while the queue is empty. Sleeps
// end early when a stop is requested, so a stop never waits out a sleep.
#pragma once

#include "common/queue.h"
#include "common/types.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Vexel {

class WorkerThread {
public:
    // A job: true asks for the entry to be queued again at the back.
    using JobFunction = bool (*)(WorkerThread* worker, void* userData, _dword parameter);
    // Called by Stop on the stopping thread, so that a job blocked in I/O can wake up.
    using StopNotify = void (*)(void* context);
    // Frees the user data of a queued entry that is dropped without running (again).
    using DropFunction = void (*)(void* userData);

    static constexpr int _DEFAULT_INTERVAL = 100;
    static constexpr int _STOP_REQUESTED = -1;

    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Stops the thread and drops the queued jobs.
    ~WorkerThread();

    // A running worker with the job queued (parameter 0), or null when the thread cannot start.
    // With drop, a job that never gets to run (the worker stopped first, or could not start) has
    // its user data passed to drop.
    static WorkerThread* Create(JobFunction job, void* userData, DropFunction drop = _null);
    // Stop, then free the worker.
    static void Destroy(WorkerThread* worker);

    // Starts the thread over the jobs queued so far; false when a thread exists already. A
    // running start waits until the thread runs; a suspended one waits for Resume.
    bool Start(int interval, bool suspended);
    void Resume();
    // Ignored while a stop is requested.
    void Enqueue(JobFunction job, void* userData, _dword parameter);
    // Requests the stop, waits for the thread to end and drops the queued jobs. On the worker's own
    // thread it only requests the stop: the thread ends once the running job returns.
    void Stop();

    bool IsStopRequested() const { return mInterval.load() == _STOP_REQUESTED; }
    // True when the queue was empty at the start of the last cycle.
    bool IsIdle() const { return mIdle.load() != 0; }
    int Interval() const { return mInterval.load(); }
    // The system's id of the thread (0 until it runs).
    _dword ThreadId() const { return mThreadId.load(); }

    // Sleeps on the worker's thread; false when a stop is (or becomes) requested.
    bool Sleep(_dword milliseconds);
    // Installs (or, with null, removes) the stop notification; Stop calls it under the same lock,
    // so once this returns with null the previous function is no longer running.
    void SetStopNotify(StopNotify notify, void* context);

private:
    struct Entry {
        JobFunction mJob = _null;
        void* mUserData = _null;
        _dword mParameter = 0;
    };

    void Run();
    bool TakeFront(Entry& entry);
    void ClearQueue();

    std::thread mThread;
    std::atomic<_dword> mThreadId{0};
    std::atomic<int> mInterval{_DEFAULT_INTERVAL};
    std::atomic<_dword> mIdle{0};

    std::mutex mQueueLock;
    Queue<Entry> mJobs;

    // Guards the wake-up state: start, resume, stop and the stop notification.
    std::mutex mWakeLock;
    std::condition_variable mWake;
    bool mStarted = false;
    bool mLaunched = false;
    bool mResumed = false;
    StopNotify mStopNotify = _null;
    void* mStopNotifyContext = _null;
    DropFunction mDrop = _null;
};

} // namespace Vexel
