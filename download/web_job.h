// WebJob: one HTTP(S) GET into a memory buffer or through a data callback, and the two ways to
// start one: a single attempt on the caller's thread, or a worker that retries after waits that
// grow from a second to a minute.
//
// A job may ask for a byte range [start, end) (end -1: to the end of the resource) and resumes a
// failed attempt behind the bytes it has already received into its buffer. Progress goes into a
// float owned by the caller: below 1.0 while running, exactly 1.0 once the buffer holds the whole
// answer, 0.0 after an error status. Only a successful (2xx) answer's body is delivered; error
// pages and redirect bodies are dropped.
#pragma once

#include "common/array.h"
#include "common/byte_buffer.h"
#include "common/string.h"
#include "download/http_transfer.h"

#include <atomic>

namespace Vexel {

class WorkerThread;

// Receives each block of a callback job: the bytes, their count, the total handed over before
// them in this attempt, and the job's two arguments.
using WebDataCallback = void (*)(const _byte* data, _dword size, _dword total, void* argument1, void* argument2);

class WebJob {
public:
    WebJob() = default;
    WebJob(const WebJob&) = delete;
    WebJob& operator=(const WebJob&) = delete;
    // Frees the connection handle the job made for itself.
    ~WebJob();

    // One attempt; true when it finished (see http_transfer.h).
    bool RunAttempt() { return RunWebAttempt(*this); }

    // The receive side of an attempt, called by the transfer.
    void AcceptData(const _byte* data, _dword size);
    void UpdateProgress(double total, double now);
    // Moves the pieces of the attempt into the buffer; received becomes the buffer's size.
    void FinishAttempt();
    // A redirect replaces what was collected: the pieces and the buffer are emptied, and received
    // goes back to 0 so that the next request does not resume behind bytes no longer held.
    void DropReceived();
    void SetProgress(float value);
    // True when the job's worker has a stop requested; logs the abort once.
    bool AbortRequested();

    String mURL;
    ByteBuffer* mBuffer = _null;
    String mCookie;
    WebDataCallback mCallback = _null;
    void* mArgument1 = _null;
    void* mArgument2 = _null;
    WorkerThread* mWorker = _null;
    // Milliseconds; 0 or -1: none.
    int mTimeLimit = 0;
    std::atomic<float>* mProgress = _null;
    // When given: the status of each answer (0 before one arrived), or the negated transfer error
    // when none came (the connection was refused, the name not found), so that a caller can say why.
    std::atomic<long>* mStatus = _null;
    // Bytes obtained by earlier attempts into the buffer.
    _dword mReceived = 0;
    // Bytes handed to the data callback in this attempt.
    _dword mCallbackTotal = 0;
    int mRangeStart = 0;
    int mRangeEnd = -1;
    WebHandle mHandle = _null;
    bool mOwnsHandle = false;
    Array<ByteBuffer> mPieces;
    // Set by the transfer for the answer under way.
    WebResponse mResponse;

private:
    bool mAbortLogged = false;
};

// Starts a download into buffer (emptied first); progress, when given, is set to 0.0 first.
// A time limit other than 0 runs one attempt now and returns null; so does a handle made with the
// multi flag, which only hands the transfer over (drive it with PollWebHandle). Otherwise the
// download runs on a new worker that retries (waits growing from a second to a minute) until it
// finishes or is stopped; the caller stops and destroys that worker.
WorkerThread* StartWebDownload(StringPtr url, ByteBuffer* buffer, int timeLimit, int rangeStart, int rangeEnd,
                               WebHandle handle, StringPtr cookie, std::atomic<float>* progress,
                               std::atomic<long>* status = _null);
// The same, handing each received block to callback instead of collecting it.
WorkerThread* StartWebDownload(StringPtr url, WebDataCallback callback, void* argument1, void* argument2,
                               int timeLimit, int rangeStart, int rangeEnd, WebHandle handle, StringPtr cookie,
                               std::atomic<float>* progress);

} // namespace Vexel
