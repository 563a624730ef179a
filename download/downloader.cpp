/*
 * Runs queued jobs on one worker thread. Callers add range or file jobs, RunOnce takes them from
 * the front and gives each to the subclass's RunJob, and the bytes come back through OnData to the
 * data hook. The lock guards the queue and the hooks but is not held by this code while a hook or
 * RunJob runs. Because RunJob is virtual, a subclass starts the worker at the end of its
 * constructor and stops it at the start of its destructor.
 */
#include "download/downloader.h"

namespace Vexel {

// Copied by each constructor, so a change reaches only downloaders made later.
static RetryWait sDefaultRetryWait;

void Downloader::SetDefaultRetryWait(const RetryWait& wait)
{
    sDefaultRetryWait = wait;
}

Downloader::Downloader(std::recursive_mutex* lock, StringPtr location, _dword id)
    : mLocation(location), mLock(lock != _null ? lock : &mOwnLock), mId(id), mRetryWait(sDefaultRetryWait),
      mJitter(_dword(reinterpret_cast<std::uintptr_t>(this)) ^ id)
{
}

Downloader::~Downloader()
{
    StopWorker();
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    while (mJobs.Length() > 0) {
        delete mJobs.Front();
        mJobs.Dequeue();
    }
}

void Downloader::StartWorker()
{
    mWorker.Enqueue(WorkerLoop, this, 0);
    mWorker.Start(_WORKER_INTERVAL, false);
}

void Downloader::StopWorker()
{
    mWorker.Stop();
}

void Downloader::SetIdleHook(DownloaderIdleHook hook, void* context)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    mIdleHook = hook;
    mIdleContext = context;
}

void Downloader::SetDataHook(DownloaderDataHook hook, void* context)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    mDataHook = hook;
    mDataContext = context;
}

// Takes ownership of the job. Once a stop is requested the job is deleted at once, so the caller
// must not touch it afterwards.
void Downloader::Push(DownloadJob* job)
{
    if (mWorker.IsStopRequested()) {
        delete job;
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    mJobs.Enqueue(job);
}

void Downloader::AddRangeJob(void* resource, int start, int end)
{
    auto* job = new DownloadJob();
    job->mResource = resource;
    job->mStart = start;
    job->mEnd = end;
    Push(job);
}

void Downloader::AddFileJob(void* resource, StringPtr name, StringPtr text)
{
    auto* job = new DownloadJob();
    job->mResource = resource;
    job->mName = name;
    job->mText = text;
    Push(job);
}

_dword Downloader::QueuedJobs() const
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    return mJobs.Length();
}

void Downloader::OnData(DownloadJob& job, const _byte* data, _dword size, _dword position)
{
    // RunOnce compares this sum with the range's length to tell whether the job is complete.
    job.mDone += size;
    DownloaderDataHook hook;
    void* context;
    {
        std::lock_guard<std::recursive_mutex> lock(*mLock);
        hook = mDataHook;
        context = mDataContext;
    }
    // Range jobs report positions from the start of the package: start 1000 and position 24 give
    // 1024. Whole-file jobs, whose start is -1, report 24.
    if (hook != _null)
        hook(this, job.mResource, data, size, job.mStart == -1 ? position : position + _dword(job.mStart), context);
}

// "pack?4096" returns 4096 and leaves "pack"; without a "?" the result is -1, and with no digits
// after it 0. Larger numbers are held at 0x7FFFFFFF, and the early break keeps the sum from
// overflowing.
int Downloader::TakeBaseOffset(String& location)
{
    int mark = location.IndexOf(u'?');
    if (mark < 0)
        return -1;
    long long offset = 0;
    for (_dword i = _dword(mark) + 1; i < location.Length() && location[i] >= u'0' && location[i] <= u'9'; i++) {
        offset = offset * 10 + (location[i] - u'0');
        if (offset > 0x7FFFFFFF)
            break;
    }
    location.Remove(_dword(mark));
    return offset > 0x7FFFFFFF ? 0x7FFFFFFF : int(offset);
}

// One round of work: false when there is nothing to do (the worker then sleeps).
bool Downloader::RunOnce()
{
    if (mPaused.load())
        return false;
    DownloaderIdleHook idleHook;
    void* idleContext;
    {
        std::lock_guard<std::recursive_mutex> lock(*mLock);
        idleHook = mJobs.Length() == 0 ? mIdleHook : _null;
        idleContext = mIdleContext;
    }
    if (idleHook != _null)
        idleHook(this, idleContext);
    DownloadJob* job;
    {
        // The queue is looked at again because the idle hook may just have added jobs.
        std::lock_guard<std::recursive_mutex> lock(*mLock);
        if (mJobs.Length() == 0)
            return false;
        job = mJobs.Front();
        mJobs.Dequeue();
    }
    bool succeeded = RunJob(*job);
    // A range counts as done only when all its bytes came: 30 bytes of 100 to 150 send the job to
    // the back of the queue. A job that failed outright is deleted, so whoever wanted it must ask
    // again.
    bool whole = succeeded && (!job->IsRange() || _qword(job->mDone) == _qword(job->mEnd - job->mStart));
    if (!succeeded || whole) {
        delete job;
    } else {
        // The same range is run again from its start, so bytes of the short attempt must not
        // count.
        job->mDone = 0;
        std::lock_guard<std::recursive_mutex> lock(*mLock);
        mJobs.Enqueue(job);
    }
    if (whole)
        mFailures = 0;
    else
        WaitBeforeRetry();
    return true;
}

void Downloader::WaitBeforeRetry()
{
    // The count covers failures and short ranges in a row, across jobs; one complete job sets it
    // back to 0.
    mFailures++;
    mWorker.Sleep(mRetryWait.Pick(mFailures, mJitter));
}

bool Downloader::WorkerLoop(WorkerThread* worker, void* userData, _dword)
{
    auto* downloader = static_cast<Downloader*>(userData);
    while (!worker->IsStopRequested()) {
        if (!downloader->RunOnce())
            return true;
    }
    return false;
}

} // namespace Vexel
