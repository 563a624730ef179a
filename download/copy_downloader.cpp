/*
 * Serves download jobs from the local disk. The constructor settles whether the location is a
 * package file or a directory, then the worker thread calls RunJob, which reads the bytes and
 * passes them on through OnData.
 */
#include "download/copy_downloader.h"

#include "common/byte_buffer.h"

namespace Vexel {

// A job's name comes from a manifest: it must stay inside the directory it is read from.
static bool IsContainedName(StringPtr name)
{
    if (name.IsEmpty() || name[0] == u'\\' || name[0] == u'/')
        return false;
    std::u16string_view rest = name.View();
    while (!rest.empty()) {
        // Only whole parts count: "a/../b" is refused, "a..b" passes.
        std::size_t end = rest.find_first_of(u"\\/");
        if (rest.substr(0, end) == u"..")
            return false;
        rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    }
    return true;
}

CopyDownloader::CopyDownloader(std::recursive_mutex* lock, StringPtr location, _dword id)
    : Downloader(lock, location, id)
{
    String path = location;
    // Cuts off "?N" first, so that the file tests see the bare path.
    mBaseOffset = TakeBaseOffset(path);
    // Only trailing separators go: a leading "/" is the root of an absolute path.
    path.TrimRight(u"\\/");
    if (FileExists(path))
        mPackage.Open(path);
    else if (DirectoryExists(path))
        mLocation = path;
    // Comes last: the worker may call RunJob at once, which needs mPackage and mLocation settled.
    StartWorker();
}

CopyDownloader::~CopyDownloader()
{
    // RunJob reads mPackage on the worker thread, so the worker stops before the file closes.
    StopWorker();
    mPackage.Close();
}

bool CopyDownloader::RunJob(DownloadJob& job)
{
    ByteBuffer buffer;
    if (mPackage.IsOpen()) {
        if (!job.IsRange() || job.mEnd <= job.mStart)
            return false;
        // The job's end is exclusive: 100 to 150 with base offset 1000 reads 50 bytes at 1100.
        _qword position = _qword(job.mStart) + _qword(mBaseOffset >= 0 ? mBaseOffset : 0);
        if (!buffer.Allocate(_dword(job.mEnd - job.mStart)) || !mPackage.Seek(position) ||
            !mPackage.Read(buffer.Data(), buffer.Size()))
            return false;
        OnData(job, buffer.Data(), buffer.Size(), 0);
        return true;
    }
    if (job.mName.IsEmpty() || mLocation.IsEmpty() || !IsContainedName(job.mName))
        return false;
    if (!ReadFileToBuffer(buffer, mLocation + u"\\" + job.mName))
        return false;
    OnData(job, buffer.Data(), buffer.Size(), 0);
    return true;
}

} // namespace Vexel
