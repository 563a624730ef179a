// CopyDownloader: a package downloader that reads a local package file or a local directory.
//
// A location naming a file (optionally with "?N": the package starts at offset N of the file)
// serves range jobs from it. A location naming a directory serves whole-file jobs from the files
// below it.
#pragma once

#include "download/downloader.h"
#include "platform/file.h"

namespace Vexel {

class CopyDownloader : public Downloader {
public:
    CopyDownloader(std::recursive_mutex* lock, StringPtr location, _dword id);
    ~CopyDownloader() override;

    bool HasPackageFile() const { return mPackage.IsOpen(); }
    int GetBaseOffset() const { return mBaseOffset; }

protected:
    bool RunJob(DownloadJob& job) override;

private:
    File mPackage;
    int mBaseOffset;
};

} // namespace Vexel
