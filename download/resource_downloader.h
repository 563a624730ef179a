// The chunked resource downloader: fetches the resources of the shared manifest from a resource
// package (one file in which every resource occupies [offset, offset + length)).
//
// The package is split into chunks of _CHUNK_SIZE bytes. Downloaders ask for whole chunks; the
// received bytes fill the chunk's holes and go to every pending resource they belong to. A
// complete resource is taken out under the lock and handed to the resource writer's thread, which
// checks it against its digest (wrong bytes are dropped and fetched again) and writes it through
// the resource manager while the downloaders go on. Resources outside the package are fetched whole.
#pragma once

#include "common/array.h"
#include "download/download_task.h"
#include "download/downloader.h"
#include "download/http_transfer.h"
#include "download/resource_writer.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace Vexel {

class IResourceManager;

using DownloadResourceHook = void (*)(StringPtr source, IDownloadTask* task);
using DownloadEnumerateCallback = void (*)(StringPtr source, int length, int finished, _dword taskId, int priority,
                                           void* userData);

class IResourceDownloader {
public:
    virtual ~IResourceDownloader() = default;
    virtual void SetVerbose(bool verbose) = 0;
    virtual bool IsVerbose() = 0;
    virtual void SetResourceHook(DownloadResourceHook hook) = 0;
    virtual IDownloader* AddCopySource(StringPtr path) = 0;
    virtual IDownloader* AddWebSource(StringPtr location, WebHandle handle) = 0;
    virtual void RemoveDownloader(IDownloader*& downloader) = 0;
    virtual void RemoveAllDownloaders() = 0;
    virtual _dword GetDownloaderCount() = 0;
    virtual IDownloader* GetDownloader(_dword index) = 0;
    virtual IDownloadTask* CreateTask(int priority, _dword id) = 0;
    virtual IDownloadTask* CreateLoadTask(int priority, _dword id, DownloadTaskCallback callback, void* userData) = 0;
    virtual void DestroyTask(IDownloadTask*& task) = 0;
    virtual void DestroyAllTasks() = 0;
    virtual bool IsPackagePaused() = 0;
    virtual void PausePackage() = 0;
    virtual void ResumePackage() = 0;
    virtual void StartPackage() = 0;
    virtual void StopPackage() = 0;
    virtual float GetSpeed(int seconds) = 0;
    virtual _qword GetReceivedBytes() = 0;
    virtual void ResetReceivedBytes() = 0;
    virtual void EnumerateResources(DownloadEnumerateCallback callback, void* userData) = 0;
};

class ResourceDownloader : public IResourceDownloader {
public:
    static constexpr int _CHUNK_SIZE = 65536;
    static constexpr int _SPEED_SECONDS = 10;
    // Bytes of received resources waiting for their check and write before the downloaders wait
    // too: enough to ride out a slow write, small enough to bound memory.
    static constexpr _qword _WRITE_QUEUE_LIMIT = 16 << 20;
    // Checks of one resource that may find wrong bytes before it is given up: the source keeps
    // sending something else, and asking again would only load it.
    static constexpr int _MAX_BAD_CHECKS = 3;
    // Milliseconds of a monotonic clock; tests pass their own.
    using ClockFunction = _dword (*)();

    explicit ResourceDownloader(ClockFunction clock = _null);
    ~ResourceDownloader() override;
    ResourceDownloader(const ResourceDownloader&) = delete;
    ResourceDownloader& operator=(const ResourceDownloader&) = delete;

    void SetVerbose(bool verbose) override { mVerbose = verbose; }
    bool IsVerbose() override { return mVerbose; }
    void SetResourceHook(DownloadResourceHook hook) override;
    IDownloader* AddCopySource(StringPtr path) override;
    IDownloader* AddWebSource(StringPtr location, WebHandle handle) override;
    void RemoveDownloader(IDownloader*& downloader) override;
    void RemoveAllDownloaders() override;
    _dword GetDownloaderCount() override;
    IDownloader* GetDownloader(_dword index) override;
    IDownloadTask* CreateTask(int priority, _dword id) override;
    IDownloadTask* CreateLoadTask(int priority, _dword id, DownloadTaskCallback callback, void* userData) override;
    void DestroyTask(IDownloadTask*& task) override;
    void DestroyAllTasks() override;
    bool IsPackagePaused() override;
    void PausePackage() override;
    void ResumePackage() override;
    void StartPackage() override;
    void StopPackage() override;
    float GetSpeed(int seconds) override;
    _qword GetReceivedBytes() override;
    void ResetReceivedBytes() override;
    void EnumerateResources(DownloadEnumerateCallback callback, void* userData) override;

    // Takes over a downloader made elsewhere (a paused one lets a caller drive the steps itself).
    IDownloader* AddDownloader(Downloader* downloader);
    // The task StartPackage made (paused until resumed), or null.
    IDownloadTask* GetPackageTask();
    // Tasks alive, the whole-package task not counted.
    int GetLiveTaskCount();
    // Runs the request step for a downloader and routes data as its hooks would; tests drive the
    // chunk logic through these without a worker thread. Deliver returns once the resources it
    // completed are checked and written.
    void RequestNext(IDownloader* downloader);
    void Deliver(IDownloader* downloader, void* resource, const _byte* data, _dword size, _dword packageOffset);
    // Waits until every resource received so far is checked and written.
    void WaitForWrites();
    // The chunk's state: 0 never requested, n > 0 requested n times, -1 complete (also for a chunk
    // no pending resource overlaps any more); holes as [start, end) pairs.
    int GetChunkFlag(_dword chunk);
    std::vector<std::pair<int, int>> GetChunkHoles(_dword chunk);

private:
    friend class DownloadTask;

    struct Fragment {
        int mOffset;
        int mFlag;
    };
    struct ChunkShare {
        DownloadRes* mRes;
        int mFinished;
    };
    struct Chunk {
        int mFlag = 0;
        std::vector<Fragment> mFrags;
        std::vector<ChunkShare> mReses;
    };

    static void IdleHook(IDownloader* downloader, void* context);
    static void DataHook(IDownloader* downloader, void* resource, const _byte* data, _dword size,
                         _dword packageOffset, void* context);

    DownloadTask* NewTask(int priority, _dword id);
    void Unlist(DownloadTask* task);
    void Relist(DownloadTask* task, int oldPriority);
    void EnsureChunkTable();
    void FreeChunkTable();

    DownloadRes* ObtainResource(StringPtr name, StringPtr source, DownloadTask* task);
    void ReleaseResource(DownloadRes* res);
    void ResetResource(DownloadRes* res);
    bool ChunkRange(const DownloadRes* res, _dword& first, _dword& last) const;
    void LinkChunks(DownloadRes* res);
    void UnlinkChunks(DownloadRes* res);
    void ResetChunks(DownloadRes* res);

    // Returns true when the scan should stop (a job was queued or a first choice found).
    bool ScanTask(Downloader* downloader, DownloadTask* task, bool urgent, int choices[3]);
    void RequestChunk(Downloader* downloader, int index);
    void CompleteLoads(_dword began);
    // The key of a listed downloader, 0 for one no longer listed.
    _qword KeyOf(const IDownloader* downloader) const;
    void DropFileJobs(_qword key);

    void CountReceived(_dword size);
    void AdvanceSpeed();
    // The data hook's work: routes the data under the lock, then hands what it completed to the
    // writer without the lock.
    void Route(IDownloader* downloader, void* resource, const _byte* data, _dword size, _dword packageOffset);
    void RoutePiece(const _byte* data, int offset, int length);
    void FillHole(Chunk* chunk, int offset, int length);
    void WriteResource(DownloadRes* res, const _byte* data, int length, int position);
    // Takes a complete resource's bytes out for the writer (under the lock).
    void HandOver(DownloadRes* res);
    // Pushes what HandOver collected to the writer; called without the lock.
    void PushHandOvers();
    // Checks and writes a batch of received resources (their digests side by side), then settles
    // them under the lock.
    static void WriteReceived(ResourceWriter::Item* items, std::size_t count, void* context);
    enum class CheckResult { _WRITTEN, _WRONG_BYTES, _NOT_WRITTEN };
    // The digest check against the computed digest, descrambling, unpacking and write, without
    // the lock.
    CheckResult CheckAndWrite(const DownloadRes* res, ByteBuffer& bytes, const Digest& computed);
    // Under the lock: the resource is not asked for again.
    void GiveUp(DownloadRes* res, String reason);
    // The mounted archives hold the resource with the manifest's digest (any digest when the
    // manifest gives none).
    static bool IsStored(IResourceManager* manager, StringPtr storageName, const Digest& digest);

    std::recursive_mutex mLock;
    ClockFunction mClock;
    std::atomic<bool> mVerbose{false};
    DownloadResourceHook mResourceHook = _null;
    std::vector<Downloader*> mDownloaders;
    _dword mNextDownloaderId = 0;
    // A key per listed downloader, never given twice: a downloader made after one is deleted may
    // get the same address while the file jobs of the deleted one are still being dropped.
    std::map<const IDownloader*, _qword> mDownloaderKeys;
    _qword mNextDownloaderKey = 1;
    std::vector<DownloadTask*> mTasks[4];
    std::vector<DownloadTask*> mLoading;
    DownloadTask* mPackageTask = _null;
    int mTaskCount = 0;
    // Pending resources by source (case-sensitive).
    std::map<std::u16string, DownloadRes*> mPending;
    // Whole-file jobs queued and not delivered yet, by downloader key; each holds one reference on
    // its resource. A downloader that asks for work again has run them all, so what is still
    // listed for it failed and may be asked for again.
    std::vector<std::pair<_qword, DownloadRes*>> mFileJobs;
    std::vector<Chunk*> mChunks;
    _dword mResChunkCount = 0;
    int mPackageSize = 0;
    _qword mReceived = 0;
    _qword mSpeed[_SPEED_SECONDS] = {};
    _dword mSpeedMark;
    std::vector<ResourceWriter::Item> mHandOvers;
    // Last: it calls back into the members above until it stops.
    ResourceWriter mWriter{WriteReceived, this, _WRITE_QUEUE_LIMIT};
};

} // namespace Vexel
