#include "download/web_job.h"

#include "common/log.h"
#include "common/memory.h"
#include "download/retry_wait.h"
#include "download/worker_thread.h"

#include <cstdint>

namespace Vexel {

// Progress stays below 1.0 until the answer is complete, so 1.0 always means "done".
static constexpr float _PROGRESS_CAP = 0.9999f;
// A failed attempt is tried again after about a second, then after ever longer waits up to a minute.
static constexpr RetryWait _RETRY_WAIT{1000, 60000};

WebJob::~WebJob()
{
    if (mOwnsHandle)
        FreeWebHandle(mHandle);
}

void WebJob::AcceptData(const _byte* data, _dword size)
{
    if (mBuffer != _null) {
        ByteBuffer piece;
        if (piece.Assign(data, size))
            mPieces.Append(std::move(piece));
    } else if (mCallback != _null) {
        // The callback gets the total before this block: blocks of 100 and 50 bytes arrive with
        // totals 0 and 100.
        mCallback(data, size, mCallbackTotal, mArgument1, mArgument2);
        mCallbackTotal += size;
    }
}

void WebJob::UpdateProgress(double total, double now)
{
    if (total == 0 || mProgress == _null)
        return;
    // total and now cover this attempt only, so earlier bytes are added to both sides: 300
    // received before, then 350 of 700, gives 650 / 1000 = 0.65.
    double value = (double(mReceived) + now) / (total + double(mReceived));
    SetProgress(value < _PROGRESS_CAP ? float(value) : _PROGRESS_CAP);
}

void WebJob::SetProgress(float value)
{
    if (mProgress != _null)
        mProgress->store(value);
}

void WebJob::FinishAttempt()
{
    if (mBuffer == _null)
        return;
    _dword size = mBuffer->Size();
    _dword added = 0;
    for (const ByteBuffer& piece : mPieces)
        added += piece.Size();
    // One resize makes room for all pieces: a 300-byte buffer with pieces of 200 and 100 grows to
    // 600, with copies placed at 300 and 500.
    if (added > 0 && mBuffer->Resize(size + added)) {
        for (const ByteBuffer& piece : mPieces) {
            CopyBytes(mBuffer->Data() + size, piece.Data(), piece.Size());
            size += piece.Size();
        }
    }
    mPieces.Clear(true);
    // Read back from the buffer rather than summed, so bytes that found no room are not counted as
    // received.
    mReceived = mBuffer->Size();
}

void WebJob::DropReceived()
{
    mPieces.Clear(true);
    if (mBuffer != _null)
        mBuffer->Clear();
    mReceived = 0;
}

bool WebJob::AbortRequested()
{
    if (mWorker == _null || !mWorker->IsStopRequested())
        return false;
    if (!mAbortLogged) {
        mAbortLogged = true;
        TraceLog(u"[WS] Web download aborted at thread 0x%p", reinterpret_cast<void*>(std::uintptr_t(mWorker->ThreadId())));
    }
    return true;
}

// The job of a download worker: attempts until one finishes or the worker is asked to stop.
static bool RetryingJob(WorkerThread* worker, void* userData, _dword)
{
    auto* job = static_cast<WebJob*>(userData);
    job->mWorker = worker;
    std::minstd_rand random(_dword(reinterpret_cast<std::uintptr_t>(job)));
    for (_dword failures = 1; !worker->IsStopRequested(); failures++) {
        if (job->RunAttempt())
            break;
        worker->Sleep(_RETRY_WAIT.Pick(failures, random));
    }
    delete job;
    return false;
}

static void DropJob(void* userData)
{
    delete static_cast<WebJob*>(userData);
}

static WorkerThread* StartJob(WebJob* job, int timeLimit, int rangeStart, int rangeEnd, WebHandle handle,
                              StringPtr url, StringPtr cookie, std::atomic<float>* progress)
{
    if (progress != _null)
        progress->store(0.0f);
    job->mURL = url;
    job->mCookie = cookie;
    job->mTimeLimit = timeLimit;
    job->mRangeStart = rangeStart;
    job->mRangeEnd = rangeEnd;
    job->mHandle = handle;
    job->mProgress = progress;
    if (handle != _null && IsMultiWebHandle(handle)) {
        // The job now belongs to the multi handle, so it is neither used nor deleted here.
        HandOverWebJob(job);
        return _null;
    }
    if (timeLimit != 0) {
        job->RunAttempt();
        delete job;
        return _null;
    }
    // A job stopped before it ran is freed by the worker.
    return WorkerThread::Create(RetryingJob, job, DropJob);
}

WorkerThread* StartWebDownload(StringPtr url, ByteBuffer* buffer, int timeLimit, int rangeStart, int rangeEnd,
                               WebHandle handle, StringPtr cookie, std::atomic<float>* progress,
                               std::atomic<long>* status)
{
    auto* job = new WebJob();
    job->mBuffer = buffer;
    job->mStatus = status;
    if (status != _null)
        status->store(0);
    if (buffer != _null)
        buffer->Clear();
    return StartJob(job, timeLimit, rangeStart, rangeEnd, handle, url, cookie, progress);
}

WorkerThread* StartWebDownload(StringPtr url, WebDataCallback callback, void* argument1, void* argument2,
                               int timeLimit, int rangeStart, int rangeEnd, WebHandle handle, StringPtr cookie,
                               std::atomic<float>* progress)
{
    auto* job = new WebJob();
    job->mCallback = callback;
    job->mArgument1 = argument1;
    job->mArgument2 = argument2;
    return StartJob(job, timeLimit, rangeStart, rangeEnd, handle, url, cookie, progress);
}

} // namespace Vexel
