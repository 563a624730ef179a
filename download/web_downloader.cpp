/*
 * Fetches each job of a package over HTTP in a single attempt. A base offset taken from the
 * location picks the mode: with one, the job's range is shifted by it and streams block by block
 * through ReceiveRange into OnData; without one, a named file is collected in memory first. Either
 * way a progress of exactly 1.0 is the test for success.
 */
#include "download/web_downloader.h"

#include "common/byte_buffer.h"
#include "common/log.h"
#include "download/web_job.h"

namespace Vexel {

WebDownloader::WebDownloader(std::recursive_mutex* lock, StringPtr location, _dword id, WebHandle handle)
    : Downloader(lock, location, id), mHandle(handle)
{
    mBaseOffset = TakeBaseOffset(mLocation);
    mLocation.Trim(u"\\/?");
    if (mHandle == _null)
        mHandle = CreateWebHandle(false);
    // Stopping the worker then aborts a transfer under way.
    SetWebHandleWorker(mHandle, Worker());
    // Started last, since RunJob needs the base offset, location and handle.
    StartWorker();
}

WebDownloader::~WebDownloader()
{
    // The worker has to end first: its transfer uses the handle freed next.
    StopWorker();
    FreeWebHandle(mHandle);
}

void WebDownloader::ReceiveRange(const _byte* data, _dword size, _dword total, void* downloader, void* job)
{
    static_cast<WebDownloader*>(downloader)->OnData(*static_cast<DownloadJob*>(job), data, size, total);
}

bool WebDownloader::RunJob(DownloadJob& job)
{
    std::atomic<float> progress{0.0f};
    if (mBaseOffset >= 0) {
        if (!job.IsRange()) {
            WarningLog(u"[DL] Can not download unknown file : %ls", job.mName.Text());
            return false;
        }
        // Widened before adding so the sum cannot overflow; the transfer takes int offsets, hence
        // the upper bound. With base offset 4096, the range [0, 100) becomes [4096, 4196).
        long long start = (long long)job.mStart + mBaseOffset;
        long long end = (long long)job.mEnd + mBaseOffset;
        if (!VEXEL_CHECK(job.mEnd > job.mStart) || start < 0 || end > 0x7FFFFFFF)
            return false;
        StartWebDownload(mLocation, ReceiveRange, this, &job, -1, int(start), int(end), mHandle, job.mText, &progress);
        return progress.load() == 1.0f;
    }
    String url = mLocation.IsEmpty() ? String(job.mName) : mLocation + u"/" + job.mName;
    ByteBuffer buffer;
    StartWebDownload(url, &buffer, -1, 0, -1, mHandle, job.mText, &progress);
    // Only a complete answer is handed over: an empty or cut body is not the file.
    if (progress.load() != 1.0f)
        return false;
    OnData(job, buffer.Data(), buffer.Size(), 0);
    return true;
}

} // namespace Vexel
