// Package downloaders: the transport under the chunked resource downloader.
//
// A downloader owns a worker thread and a queue of jobs; a job asks for a byte range [start, end)
// of the resource package or for one whole file by name. Every block of received bytes goes to the
// data hook with its offset in the package; whenever the queue is empty the idle hook decides what
// to fetch next. The downloader knows nothing of chunks or resources: it carries the job's resource
// pointer, hands the bytes over and counts how much of each job arrived. A job whose run fails is
// dropped (the idle hook asks again if it wants); a range that arrived only in part is queued again
// from its start. Failed or cut attempts are retried after a wait that grows with each failure in
// a row (see RetryWait), so a failing server is never flooded.
#pragma once

#include "common/queue.h"
#include "common/string.h"
#include "download/retry_wait.h"
#include "download/worker_thread.h"

#include <atomic>
#include <mutex>
#include <random>

namespace Vexel {

class IDownloader;

// Hooks run on the downloader's worker thread, without the downloader's lock held; they may take
// it (it is recursive) and queue jobs.
using DownloaderIdleHook = void (*)(IDownloader* downloader, void* context);
using DownloaderDataHook = void (*)(IDownloader* downloader, void* resource, const _byte* data, _dword size,
                                    _dword packageOffset, void* context);

class IDownloader {
public:
    virtual ~IDownloader() = default;
    virtual StringPtr GetLocation() const = 0;
    virtual void SetIdleHook(DownloaderIdleHook hook, void* context) = 0;
    virtual void SetDataHook(DownloaderDataHook hook, void* context) = 0;
    // Both are ignored while the worker is stopping.
    virtual void AddRangeJob(void* resource, int start, int end) = 0;
    virtual void AddFileJob(void* resource, StringPtr name, StringPtr text) = 0;
};

struct DownloadJob {
    String mName;
    // Sent along with the request (a web downloader sends it as the cookie).
    String mText;
    void* mResource = _null;
    // [mStart, mEnd) in the package; both -1 for a whole-file job.
    int mStart = -1;
    int mEnd = -1;
    _dword mDone = 0;

    bool IsRange() const { return mStart != -1 && mEnd != -1; }
};

class Downloader : public IDownloader {
public:
    // The worker sleeps this long between rounds while paused or out of work.
    static constexpr int _WORKER_INTERVAL = 10;

    // lock: the creator's lock that guards the queue and the hooks (own lock when null).
    Downloader(std::recursive_mutex* lock, StringPtr location, _dword id);
    ~Downloader() override;

    StringPtr GetLocation() const override { return mLocation; }
    void SetIdleHook(DownloaderIdleHook hook, void* context) override;
    void SetDataHook(DownloaderDataHook hook, void* context) override;
    void AddRangeJob(void* resource, int start, int end) override;
    void AddFileJob(void* resource, StringPtr name, StringPtr text) override;

    _dword GetId() const { return mId; }
    void SetPaused(bool paused) { mPaused.store(paused); }
    bool IsPaused() const { return mPaused.load(); }
    // Jobs queued and not yet taken by the worker.
    _dword QueuedJobs() const;
    // The wait of downloaders made from now on (tests shorten it).
    static void SetDefaultRetryWait(const RetryWait& wait);

protected:
    // Counts the bytes for the job and hands them to the data hook at package offset
    // position + start (position alone for a whole-file job).
    void OnData(DownloadJob& job, const _byte* data, _dword size, _dword position);
    // Runs on the worker: fetches what the job asks for; false when it failed.
    virtual bool RunJob(DownloadJob& job) = 0;
    // Derived constructors start the worker once they are complete, and derived destructors stop it
    // first, so the worker never sees a half-built or half-destroyed downloader.
    void StartWorker();
    void StopWorker();
    WorkerThread* Worker() { return &mWorker; }

    // "location?N": N is the offset of the package inside the file at location (-1: none). Cuts the
    // "?N" part off location.
    static int TakeBaseOffset(String& location);

    String mLocation;

private:
    static bool WorkerLoop(WorkerThread* worker, void* userData, _dword parameter);
    bool RunOnce();
    void Push(DownloadJob* job);
    // After a failed attempt: waits out the back-off (a stop ends the wait).
    void WaitBeforeRetry();

    std::recursive_mutex mOwnLock;
    std::recursive_mutex* mLock;
    DownloaderIdleHook mIdleHook = _null;
    void* mIdleContext = _null;
    _dword mId;
    std::atomic<bool> mPaused{false};
    WorkerThread mWorker;
    Queue<DownloadJob*> mJobs;
    DownloaderDataHook mDataHook = _null;
    void* mDataContext = _null;
    RetryWait mRetryWait;
    // Attempts that failed in a row (worker thread only).
    _dword mFailures = 0;
    std::minstd_rand mJitter;
};

} // namespace Vexel
