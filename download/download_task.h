// Download tasks: a caller's group of resources for the chunked resource downloader, with a
// priority, a pause flag and a progress figure. A loading task also loads its resources once they
// are all present and hands the streams to its completion callback.
#pragma once

#include "common/array.h"
#include "common/string.h"
#include "download/download_res.h"

#include <mutex>
#include <vector>

namespace Vexel {

class IDataStream;
class IDownloadTask;
class ResourceDownloader;

using DownloadTaskCallback = void (*)(IDownloadTask* task, void* userData);

class IDownloadTask {
public:
    virtual ~IDownloadTask() = default;
    virtual float GetProgress() = 0;
    virtual _qword GetTotalBytes() = 0;
    virtual _qword GetReceivedBytes() = 0;
    virtual _dword GetResourceCount() = 0;
    virtual _dword GetFinishedCount() = 0;
    virtual String GetResourceSource(_dword index) = 0;
    virtual int GetResourceLength(_dword index) = 0;
    virtual int GetResourceFinished(_dword index) = 0;
    virtual void ListSources(Array<String>& sources) = 0;
    virtual void ListFinished(Array<String>& sources) = 0;
    virtual void ListPending(Array<String>& sources) = 0;
    virtual _dword GetId() = 0;
    virtual void AddLoadedStream(IDataStream* stream) = 0;
    virtual IDataStream* GetLoadedStream(_dword index) = 0;
    virtual int GetPriority() = 0;
    virtual void SetPriority(int priority) = 0;
    virtual String GetText() = 0;
    virtual void SetText(StringPtr text) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual bool IsPaused() = 0;
    virtual void AddResource(StringPtr name, StringPtr source) = 0;
    virtual void AddGroup(StringPtr group) = 0;
    virtual void AddAll() = 0;
    virtual void AddNeeded() = 0;
    virtual _dword NotifyResources() = 0;
    // Resources given up on (see GetResourceFailure); they never finish.
    virtual _dword GetFailedCount() = 0;
    // Why the resource was given up on, or the empty text.
    virtual String GetResourceFailure(_dword index) = 0;
};

class DownloadTask : public IDownloadTask {
public:
    static constexpr _dword _ADD_ALL = 0x1;
    static constexpr _dword _PAUSED = 0x2;
    static constexpr _dword _LOADING = 0x4;
    static constexpr _dword _COMPLETE = 0x8;

    // Made and destroyed only by the resource downloader.
    DownloadTask(ResourceDownloader* owner, int priority, _dword id);
    ~DownloadTask() override;
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    float GetProgress() override;
    _qword GetTotalBytes() override;
    _qword GetReceivedBytes() override;
    _dword GetResourceCount() override;
    _dword GetFinishedCount() override;
    String GetResourceSource(_dword index) override;
    int GetResourceLength(_dword index) override;
    int GetResourceFinished(_dword index) override;
    void ListSources(Array<String>& sources) override;
    void ListFinished(Array<String>& sources) override;
    void ListPending(Array<String>& sources) override;
    _dword GetId() override { return mId; }
    void AddLoadedStream(IDataStream* stream) override;
    IDataStream* GetLoadedStream(_dword index) override;
    int GetPriority() override;
    void SetPriority(int priority) override;
    String GetText() override;
    void SetText(StringPtr text) override;
    void Pause() override;
    void Resume() override;
    bool IsPaused() override;
    void AddResource(StringPtr name, StringPtr source) override;
    void AddGroup(StringPtr group) override;
    void AddAll() override;
    void AddNeeded() override;
    _dword NotifyResources() override;
    _dword GetFailedCount() override;
    String GetResourceFailure(_dword index) override;

private:
    friend class ResourceDownloader;

    // Adds manifest entries in add-all mode: every one, or those whose group holds the part.
    void AddManifestEntries(StringPtr groupPart);
    void Recompute(_dword now);
    void Forget();

    ResourceDownloader* mOwner;
    std::recursive_mutex* mLock;
    String mText;
    _dword mId;
    int mPriority;
    _dword mFlags = 0;
    float mProgress = 0.0f;
    _dword mProgressTime = 0;
    bool mProgressValid = false;
    _qword mTotal = 0;
    _qword mReceived = 0;
    _dword mFinishedCount = 0;
    std::vector<DownloadRes*> mReses;
    // Every resource before this index is received: the request step starts its scan here
    // instead of walking the finished part of a large task on every request.
    std::size_t mScanFrom = 0;
    std::vector<IDataStream*> mLoaded;
    DownloadTaskCallback mCallback = _null;
    void* mUserData = _null;
};

} // namespace Vexel
