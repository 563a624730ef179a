// WebDownloader: a package downloader over HTTP.
//
// Its location is the package's address, or with "?N" appended an address whose file holds the
// package from offset N on: range jobs are then fetched as ranges of that file. Without "?N" every
// job fetches the whole file location + "/" + job name.
#pragma once

#include "download/downloader.h"
#include "download/http_transfer.h"

namespace Vexel {

class WebDownloader : public Downloader {
public:
    // handle: a connection handle to use (the downloader frees it), or null to make one.
    WebDownloader(std::recursive_mutex* lock, StringPtr location, _dword id, WebHandle handle = _null);
    ~WebDownloader() override;

    int GetBaseOffset() const { return mBaseOffset; }

protected:
    bool RunJob(DownloadJob& job) override;

private:
    static void ReceiveRange(const _byte* data, _dword size, _dword total, void* downloader, void* job);

    int mBaseOffset;
    WebHandle mHandle;
};

} // namespace Vexel
