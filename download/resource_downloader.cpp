#include "download/resource_downloader.h"

#include "common/clock.h"
#include "common/log.h"
#include "common/log_url.h"
#include "common/packing.h"
#include "common/string_formatter.h"
#include "download/copy_downloader.h"
#include "download/web_downloader.h"
#include "storage/resource_manager.h"
#include "storage/resource_manifest.h"
#include "storage/scramble.h"

#include <algorithm>

namespace Vexel {

namespace {

// Requests of one round stop checking loading tasks after this long.
constexpr _dword _LOAD_CHECK_MS = 30;

const char16_t* PriorityText(int priority)
{
    return priority == 3 ? u"High" : priority == 2 ? u"Normal" : u"Low";
}

// A name that begins with '<' is taken as a storage name already and kept; any other is turned
// into one.
String StorageNameOf(StringPtr name)
{
    return name[0] == u'<' ? String(name) : StringFormatter::ResourceName(name);
}

} // namespace

ResourceDownloader::ResourceDownloader(ClockFunction clock)
    : mClock(clock != _null ? clock : GetTickMilliseconds)
{
    mSpeedMark = mClock();
}

ResourceDownloader::~ResourceDownloader()
{
    int leaks = GetLiveTaskCount();
    if (leaks != 0) {
        const char16_t* line = u"----------------------------------------------------------------------------";
        TraceLog(u"%ls", line);
        TraceLog(u"[RD] Caution! DownloadTask leaks : %d", leaks);
        TraceLog(u"%ls", line);
        if (!LogChannelsShared()) {
            ErrorLog(u"%ls", line);
            ErrorLog(u"[RD] Caution! DownloadTask leaks : %d", leaks);
            ErrorLog(u"%ls", line);
        }
    } else {
        TraceLog(u"[RD] Congratulations! No resource loader leaks!");
    }
    // This class's own versions, named as such: no override runs during destruction.
    ResourceDownloader::RemoveAllDownloaders();
    // What the downloaders handed over is still written; the writer needs the tasks' resources.
    mWriter.Stop();
    ResourceDownloader::DestroyAllTasks();
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        if (mPackageTask != _null) {
            Unlist(mPackageTask);
            delete mPackageTask;
            mPackageTask = _null;
        }
        FreeChunkTable();
        // Resources only the failed-job list still held.
        for (auto& entry : mFileJobs)
            ReleaseResource(entry.second);
        mFileJobs.clear();
    }
}

void ResourceDownloader::SetResourceHook(DownloadResourceHook hook)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mResourceHook = hook;
}

IDownloader* ResourceDownloader::AddDownloader(Downloader* downloader)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    downloader->SetIdleHook(IdleHook, this);
    downloader->SetDataHook(DataHook, this);
    mDownloaders.push_back(downloader);
    mDownloaderKeys[downloader] = mNextDownloaderKey++;
    return downloader;
}

IDownloader* ResourceDownloader::AddCopySource(StringPtr path)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return AddDownloader(new CopyDownloader(&mLock, path, mNextDownloaderId++));
}

IDownloader* ResourceDownloader::AddWebSource(StringPtr location, WebHandle handle)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return AddDownloader(new WebDownloader(&mLock, location, mNextDownloaderId++, handle));
}

_qword ResourceDownloader::KeyOf(const IDownloader* downloader) const
{
    auto it = mDownloaderKeys.find(downloader);
    return it != mDownloaderKeys.end() ? it->second : 0;
}

void ResourceDownloader::DropFileJobs(_qword key)
{
    for (std::size_t i = 0; i < mFileJobs.size();) {
        if (mFileJobs[i].first == key) {
            DownloadRes* res = mFileJobs[i].second;
            mFileJobs.erase(mFileJobs.begin() + long(i));
            ReleaseResource(res);
        } else {
            i++;
        }
    }
}

void ResourceDownloader::RemoveDownloader(IDownloader*& downloader)
{
    Downloader* found = _null;
    _qword key = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        auto it = std::find(mDownloaders.begin(), mDownloaders.end(), downloader);
        if (it == mDownloaders.end())
            return;
        found = *it;
        key = KeyOf(found);
        mDownloaders.erase(it);
        mDownloaderKeys.erase(found);
        found->SetIdleHook(_null, _null);
        found->SetDataHook(_null, _null);
    }
    // Without the lock: the worker may be waiting for it. Its last requests may still list jobs,
    // so they are dropped after it stopped, by key: its address may already be another's.
    delete found;
    std::lock_guard<std::recursive_mutex> lock(mLock);
    DropFileJobs(key);
    downloader = _null;
}

void ResourceDownloader::RemoveAllDownloaders()
{
    std::vector<Downloader*> downloaders;
    std::vector<_qword> keys;
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        for (Downloader* downloader : mDownloaders) {
            downloader->SetIdleHook(_null, _null);
            downloader->SetDataHook(_null, _null);
            keys.push_back(KeyOf(downloader));
        }
        downloaders.swap(mDownloaders);
        mDownloaderKeys.clear();
    }
    for (Downloader* downloader : downloaders)
        delete downloader;
    std::lock_guard<std::recursive_mutex> lock(mLock);
    for (_qword key : keys)
        DropFileJobs(key);
}

_dword ResourceDownloader::GetDownloaderCount()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return _dword(mDownloaders.size());
}

IDownloader* ResourceDownloader::GetDownloader(_dword index)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return index < mDownloaders.size() ? mDownloaders[index] : _null;
}

// Call with mLock held. The priority is an index into mTasks, so 7 becomes 3 and -1 becomes 0.
DownloadTask* ResourceDownloader::NewTask(int priority, _dword id)
{
    priority = std::clamp(priority, 0, 3);
    auto* task = new DownloadTask(this, priority, id);
    mTasks[priority].push_back(task);
    mTaskCount++;
    return task;
}

IDownloadTask* ResourceDownloader::CreateTask(int priority, _dword id)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return NewTask(priority, id);
}

IDownloadTask* ResourceDownloader::CreateLoadTask(int priority, _dword id, DownloadTaskCallback callback,
                                                  void* userData)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    DownloadTask* task = NewTask(priority, id);
    // Starts paused because CompleteLoads takes a task without resources as ready: unpaused, it
    // could be called back before its resources were added.
    task->mFlags = DownloadTask::_PAUSED | DownloadTask::_LOADING;
    task->mCallback = callback;
    task->mUserData = userData;
    mLoading.push_back(task);
    return task;
}

// Takes the task out of all lists without deleting it. Its mPriority must still be that of the
// list it stands in.
void ResourceDownloader::Unlist(DownloadTask* task)
{
    auto& list = mTasks[task->mPriority];
    list.erase(std::remove(list.begin(), list.end(), task), list.end());
    mLoading.erase(std::remove(mLoading.begin(), mLoading.end(), task), mLoading.end());
    mTaskCount--;
}

// The caller has changed mPriority already, so the old one comes as an argument. The task goes
// behind those that have the new priority.
void ResourceDownloader::Relist(DownloadTask* task, int oldPriority)
{
    auto& list = mTasks[oldPriority];
    list.erase(std::remove(list.begin(), list.end(), task), list.end());
    mTasks[task->mPriority].push_back(task);
}

void ResourceDownloader::DestroyTask(IDownloadTask*& task)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto* own = static_cast<DownloadTask*>(task);
    if (own == _null)
        return;
    // GetPackageTask hands this task out, so it can come back here; the member must not keep a
    // dangling pointer.
    if (own == mPackageTask)
        mPackageTask = _null;
    Unlist(own);
    delete own;
    task = _null;
}

void ResourceDownloader::DestroyAllTasks()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    for (auto& list : mTasks) {
        // A copy, because Unlist erases from the list that is being walked.
        std::vector<DownloadTask*> tasks = list;
        for (DownloadTask* task : tasks) {
            if (task == mPackageTask)
                continue;
            Unlist(task);
            delete task;
        }
    }
}

int ResourceDownloader::GetLiveTaskCount()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    // The package task belongs to this object and is not counted as live.
    return mTaskCount - (mPackageTask != _null ? 1 : 0);
}

// A downloader without a location serves URL resources only (see ScanTask), so it has no say here.
// True also when there is no package downloader at all.
bool ResourceDownloader::IsPackagePaused()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    for (Downloader* downloader : mDownloaders)
        if (!downloader->GetLocation().IsEmpty() && !downloader->IsPaused())
            return false;
    return true;
}

void ResourceDownloader::PausePackage()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    for (Downloader* downloader : mDownloaders)
        if (!downloader->GetLocation().IsEmpty())
            downloader->SetPaused(true);
}

void ResourceDownloader::ResumePackage()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    for (Downloader* downloader : mDownloaders)
        if (!downloader->GetLocation().IsEmpty())
            downloader->SetPaused(false);
}

// Does nothing when the table exists. Without a manifest it stays empty, and ChunkRange then
// answers false for every resource.
void ResourceDownloader::EnsureChunkTable()
{
    ResourceManifest* manifest = ResourceManifest::Shared();
    if (!mChunks.empty() || manifest == _null)
        return;
    // Package offsets are kept as int, so a larger size is cut to what an int can hold.
    mPackageSize = int(std::min<_dword>(manifest->GetTotalSize(), 0x7FFFFFFF));
    // Two and a half chunks give 3 slots; exactly two give 3 as well, and the last of these is
    // never used because ChunkRange wants the end below mPackageSize. Even size 0 gives one slot,
    // so the table does not look unmade.
    mResChunkCount = _dword(mPackageSize) / _CHUNK_SIZE + 1;
    mChunks.assign(mResChunkCount, _null);
}

void ResourceDownloader::FreeChunkTable()
{
    for (Chunk* chunk : mChunks)
        delete chunk;
    mChunks.clear();
    mResChunkCount = 0;
}

void ResourceDownloader::StartPackage()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (mPackageTask != _null)
        return;
    EnsureChunkTable();
    mPackageTask = NewTask(0, 0);
    // RequestNext passes over the task until this flag is cleared; its priority 0 puts it behind
    // every other task.
    mPackageTask->mFlags |= DownloadTask::_PAUSED;
    mPackageTask->AddAll();
}

void ResourceDownloader::StopPackage()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (mPackageTask != _null) {
        Unlist(mPackageTask);
        delete mPackageTask;
        mPackageTask = _null;
    }
    // Other tasks' resources still point into the table: it goes only with the last of them.
    if (mTaskCount == 0)
        FreeChunkTable();
}

IDownloadTask* ResourceDownloader::GetPackageTask()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mPackageTask;
}

// mSpeed holds bytes per second, with the second under way in slot 0; once a second is over, all
// slots move back by one. Call with mLock held.
void ResourceDownloader::AdvanceSpeed()
{
    _dword now = mClock();
    // The unsigned difference stays right when the tick counter wraps: a mark of 0xFFFFFF00 and a
    // time of 0x100 give 512.
    if (now - mSpeedMark < 1000)
        return;
    // One step per call however long the pause was.
    mSpeedMark += 1000;
    // From the back, so that no slot is overwritten before it was copied.
    for (int i = _SPEED_SECONDS - 1; i > 0; i--)
        mSpeed[i] = mSpeed[i - 1];
    mSpeed[0] = 0;
}

void ResourceDownloader::CountReceived(_dword size)
{
    mReceived += size;
    // Counted before AdvanceSpeed, so the bytes belong to the second that is still open.
    mSpeed[0] += size;
    AdvanceSpeed();
}

float ResourceDownloader::GetSpeed(int seconds)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    AdvanceSpeed();
    // At least 1, so the division below has no zero, and at most the slots there are. With 2048
    // and 1024 bytes in the first two slots, two seconds give 3072 / 1024 / 2 = 1.5 KB/s.
    int n = std::clamp(seconds, 1, _SPEED_SECONDS);
    _qword sum = 0;
    for (int i = 0; i < n; i++)
        sum += mSpeed[i];
    return float(double(sum) / 1024.0 / n);
}

_qword ResourceDownloader::GetReceivedBytes()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mReceived;
}

void ResourceDownloader::ResetReceivedBytes()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mReceived = 0;
}

void ResourceDownloader::EnumerateResources(DownloadEnumerateCallback callback, void* userData)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (callback == _null)
        return;
    // Tasks of priority 0 and tasks with id 0 are left out, and a resource shared by two tasks is
    // reported for both. The callback runs under the lock and must not add or remove tasks, as the
    // lists are being walked.
    for (int priority = 3; priority >= 1; priority--)
        for (DownloadTask* task : mTasks[priority]) {
            if (task->mId == 0)
                continue;
            for (DownloadRes* res : task->mReses)
                callback(res->mSource, res->mLength, res->mFinished, task->mId, task->mPriority, userData);
        }
}

// 0: never requested; above 0: how often it was requested; -1: filled completely, or no such
// chunk.
int ResourceDownloader::GetChunkFlag(_dword chunk)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (chunk >= mChunks.size() || mChunks[chunk] == _null)
        return -1;
    return mChunks[chunk]->mFlag;
}

std::vector<std::pair<int, int>> ResourceDownloader::GetChunkHoles(_dword chunk)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    std::vector<std::pair<int, int>> holes;
    if (chunk >= mChunks.size() || mChunks[chunk] == _null)
        return holes;
    const auto& frags = mChunks[chunk]->mFrags;
    // mFrags holds pairs of where a hole starts and where it stops, so offsets 0, 50, 80, 100 mean
    // the holes [0, 50) and [80, 100).
    for (std::size_t i = 0; i + 1 < frags.size(); i += 2)
        holes.emplace_back(frags[i].mOffset, frags[i + 1].mOffset);
    return holes;
}

// ---- resources -------------------------------------------------------------------------------

DownloadRes* ResourceDownloader::ObtainResource(StringPtr name, StringPtr source, DownloadTask* task)
{
    String key(source);
    bool url = key.StartsWith(u"http://");
    if (!url)
        key = StorageNameOf(source);
    if (mResourceHook != _null)
        mResourceHook(key, task);
    if (mVerbose && task != mPackageTask)
        TraceLog(u"[DL] Start to download : %ls (%ls) (%ls)", String(name).Text(), LogURL(key).Text(),
                 PriorityText(task->mPriority));
    auto found = mPending.find(std::u16string(key.View()));
    if (found != mPending.end()) {
        found->second->mReferences++;
        return found->second;
    }
    IResourceManager* manager = GetResourceManager();
    String storageName = StorageNameOf(name);
    auto* res = new DownloadRes();
    res->mName = storageName;
    res->mSource = key;
    res->mUrl = url;
    bool present = false;
    if (!url) {
        ResourceManifest* manifest = ResourceManifest::Shared();
        int size = -1;
        int offset = -1;
        Digest digest;
        String group;
        bool listed = manifest != _null && manifest->GetEntry(storageName, size, offset, digest, group);
        // A stored copy with other bytes (an older version, a damaged one) is fetched again.
        present = IsStored(manager, storageName, listed ? digest : Digest());
        if (listed && !present) {
            res->mDigest = digest;
            res->mOffset = offset;
            res->mLength = offset == -1 ? -1 : size;
        }
    }
    res->mWhole = res->mLength == -1;
    mPending[std::u16string(key.View())] = res;
    if (present) {
        res->mLength = 0;
        res->mFinished = 0;
        res->mWhole = false;
        return res;
    }
    ResetResource(res);
    // Nothing to wait for: an empty resource is checked and written at once.
    if (res->mLength == 0 && CheckAndWrite(res, res->mBytes, ResourceDigest(_null, 0)) != CheckResult::_WRITTEN)
        GiveUp(res, u"can not be written (is the target full?)");
    if (res->mUrl || res->IsFinished())
        return res;
    if (res->mOffset != -1 && res->mLength > 0)
        EnsureChunkTable();
    LinkChunks(res);
    return res;
}

void ResourceDownloader::ResetResource(DownloadRes* res)
{
    res->mBytes.Clear();
    res->mFinished = 0;
}

// With the last reference the resource must leave its chunks and mPending before it is freed,
// because both hold plain pointers to it. Call with mLock held.
void ResourceDownloader::ReleaseResource(DownloadRes* res)
{
    if (--res->mReferences > 0)
        return;
    UnlinkChunks(res);
    auto found = mPending.find(std::u16string(res->mSource.View()));
    // The key may stand for another resource by now, so the entry goes only if it is this one.
    if (found != mPending.end() && found->second == res)
        mPending.erase(found);
    ResetResource(res);
    delete res;
}

// False means the resource is not fetched in chunks, and the callers then leave the table alone.
// The sum is made in 64 bits, as offset plus length could overflow an int.
bool ResourceDownloader::ChunkRange(const DownloadRes* res, _dword& first, _dword& last) const
{
    if (res->mUrl || res->mOffset < 0 || res->mLength <= 0 || mChunks.empty())
        return false;
    // The last byte, not the one behind it: a resource ending exactly on a border does not claim
    // the next chunk. One that starts 10 bytes before the first border and is 20 long gets first =
    // 0 and last = 1.
    _qword end = _qword(res->mOffset) + _qword(res->mLength) - 1;
    first = _dword(res->mOffset) / _CHUNK_SIZE;
    last = _dword(end / _CHUNK_SIZE);
    // A manifest entry reaching past the package's stated size cannot be fetched in chunks.
    return first < mResChunkCount && last < mResChunkCount && end < _qword(mPackageSize);
}

// The resource must not be linked yet, or it would have two shares in a chunk and count its bytes
// twice.
void ResourceDownloader::LinkChunks(DownloadRes* res)
{
    _dword first, last;
    if (!ChunkRange(res, first, last))
        return;
    for (_dword c = first; c <= last; c++) {
        if (mChunks[c] == _null)
            mChunks[c] = new Chunk();
        mChunks[c]->mReses.push_back({res, 0});
    }
}

// May be called for a resource that has left already; it then changes nothing.
void ResourceDownloader::UnlinkChunks(DownloadRes* res)
{
    _dword first, last;
    if (!ChunkRange(res, first, last))
        return;
    for (_dword c = first; c <= last; c++) {
        Chunk* chunk = mChunks[c];
        if (chunk == _null)
            continue;
        auto& reses = chunk->mReses;
        reses.erase(std::remove_if(reses.begin(), reses.end(), [res](const ChunkShare& s) { return s.mRes == res; }),
                    reses.end());
        // A chunk nobody wants is dropped with its holes. Bytes still on their way to it are
        // ignored by RoutePiece.
        if (reses.empty()) {
            delete chunk;
            mChunks[c] = _null;
        }
    }
}

// A chunk can only be forgotten as a whole, so its other resources lose their part too. If it gave
// A 300 bytes and B 500, A's count drops by 300 and B's by 500, and both get them again with the
// new request.
void ResourceDownloader::ResetChunks(DownloadRes* res)
{
    _dword first, last;
    if (!ChunkRange(res, first, last))
        return;
    for (_dword c = first; c <= last; c++) {
        Chunk* chunk = mChunks[c];
        if (chunk == _null)
            continue;
        chunk->mFlag = 0;
        chunk->mFrags.clear();
        for (ChunkShare& share : chunk->mReses) {
            if (VEXEL_CHECK(share.mRes->mFinished >= share.mFinished))
                share.mRes->mFinished -= share.mFinished;
            share.mFinished = 0;
        }
    }
}

// ---- choosing requests -----------------------------------------------------------------------

bool ResourceDownloader::ScanTask(Downloader* downloader, DownloadTask* task, bool urgent, int choices[3])
{
    bool urlOnly = downloader->GetLocation().IsEmpty();
    std::size_t& from = task->mScanFrom;
    while (from < task->mReses.size() && (task->mReses[from]->IsReceived() || task->mReses[from]->IsFailed()))
        from++;
    for (std::size_t i = from; i < task->mReses.size(); i++) {
        DownloadRes* res = task->mReses[i];
        if (res->IsReceived() || res->IsFailed() || res->mUrl != urlOnly)
            continue;
        if (res->mLength == -1) {
            bool queued = std::any_of(mFileJobs.begin(), mFileJobs.end(),
                                      [res](const auto& entry) { return entry.second == res; });
            if (queued)
                continue;
            res->mReferences++;
            mFileJobs.push_back({KeyOf(downloader), res});
            downloader->AddFileJob(res, res->mUrl ? res->mSource : res->mName, task->mText);
            return true;
        }
        _dword first, last;
        if (!ChunkRange(res, first, last))
            continue;
        for (_dword c = first; c <= last; c++) {
            Chunk* chunk = mChunks[c];
            if (chunk == _null || chunk->mFlag == -1)
                continue;
            if (chunk->mFlag == 0) {
                int slot = urgent ? 0 : 1;
                if (choices[slot] == -1)
                    choices[slot] = int(c);
                return true;
            }
            int slot = urgent ? 1 : 2;
            if (choices[slot] == -1)
                choices[slot] = int(c);
        }
    }
    return false;
}

void ResourceDownloader::RequestChunk(Downloader* downloader, int index)
{
    Chunk* chunk = mChunks[_dword(index)];
    if (!VEXEL_CHECK(chunk->mFlag != -1))
        return;
    int begin = index * _CHUNK_SIZE;
    // The last chunk stops at the end of the package.
    int end = std::min(begin + _CHUNK_SIZE, mPackageSize);
    if (!VEXEL_CHECK(end > begin))
        return;
    chunk->mFlag++;
    // Just on the first request, with the whole chunk as one hole. A repeated request keeps the
    // holes as they are, and RoutePiece drops the bytes that are there already.
    if (chunk->mFrags.empty())
        chunk->mFrags = {{begin, 0}, {end, -1}};
    // The null resource tells Route to sort these bytes by their package offset.
    downloader->AddRangeJob(_null, begin, end);
}

void ResourceDownloader::RequestNext(IDownloader* downloader)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto* own = static_cast<Downloader*>(downloader);
    if (std::find(mDownloaders.begin(), mDownloaders.end(), own) == mDownloaders.end())
        return;
    _dword began = mClock();
    DropFileJobs(KeyOf(own));
    int choices[3] = {-1, -1, -1};
    bool stop = false;
    for (int priority = 3; priority >= 0 && !stop; priority--)
        for (DownloadTask* task : mTasks[priority]) {
            if ((task->mFlags & DownloadTask::_PAUSED) != 0)
                continue;
            if (ScanTask(own, task, priority >= 2, choices)) {
                stop = true;
                break;
            }
        }
    for (int choice : choices)
        if (choice != -1) {
            RequestChunk(own, choice);
            break;
        }
    CompleteLoads(began);
}

void ResourceDownloader::CompleteLoads(_dword began)
{
    IResourceManager* manager = GetResourceManager();
    for (std::size_t i = 0; i < mLoading.size();) {
        // The worker should get back to downloading; the tasks left over are looked at on the next
        // call.
        if (mClock() - began >= _LOAD_CHECK_MS)
            return;
        DownloadTask* task = mLoading[i];
        bool ready = (task->mFlags & DownloadTask::_PAUSED) == 0
            && std::all_of(task->mReses.begin(), task->mReses.end(),
                           [](const DownloadRes* res) { return res->IsFinished(); });
        if (!ready) {
            i++;
            continue;
        }
        // A resource that cannot be loaded is passed over, and the callback comes all the same,
        // with the streams that could be made.
        for (DownloadRes* res : task->mReses) {
            ByteBuffer buffer;
            if (!manager->LoadResource(res->mName, buffer, true))
                continue;
            IDataStream* stream = manager->CreateMemStream(res->mName, buffer, Digest());
            if (stream != _null)
                task->AddLoadedStream(stream);
        }
        task->mFlags &= ~DownloadTask::_LOADING;
        // The task leaves the list before its callback, which may destroy it, and is not touched
        // afterwards. The index stays, as the next task has moved into its place.
        mLoading.erase(mLoading.begin() + long(i));
        if (task->mCallback != _null)
            task->mCallback(task, task->mUserData);
    }
}

void ResourceDownloader::IdleHook(IDownloader* downloader, void* context)
{
    static_cast<ResourceDownloader*>(context)->RequestNext(downloader);
}

// ---- routing received data ---------------------------------------------------------------------

void ResourceDownloader::DataHook(IDownloader* downloader, void* resource, const _byte* data, _dword size,
                                  _dword packageOffset, void* context)
{
    static_cast<ResourceDownloader*>(context)->Route(downloader, resource, data, size, packageOffset);
}

void ResourceDownloader::Deliver(IDownloader* downloader, void* resource, const _byte* data, _dword size,
                                 _dword packageOffset)
{
    Route(downloader, resource, data, size, packageOffset);
    WaitForWrites();
}

// Call without mLock held: WriteReceived takes that lock to finish its work, so a wait under it
// would not end.
void ResourceDownloader::WaitForWrites()
{
    mWriter.Wait();
}

void ResourceDownloader::Route(IDownloader* downloader, void* resource, const _byte* data, _dword size,
                               _dword packageOffset)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        CountReceived(size);
        if (resource != _null) {
            auto* res = static_cast<DownloadRes*>(resource);
            auto entry = std::find(mFileJobs.begin(), mFileJobs.end(), std::make_pair(KeyOf(downloader), res));
            // Only a job this downloader still holds a reference for may write into the resource.
            if (entry == mFileJobs.end())
                return;
            mFileJobs.erase(entry);
            if (size <= 0x7FFFFFFF && !res->IsReceived())
                WriteResource(res, data, int(size), int(packageOffset));
            ReleaseResource(res);
        } else {
            _qword offset = packageOffset;
            _qword end = std::min<_qword>(offset + size, _qword(mPackageSize));
            while (offset < end) {
                _qword pieceEnd = std::min<_qword>((offset / _CHUNK_SIZE + 1) * _CHUNK_SIZE, end);
                RoutePiece(data + (offset - packageOffset), int(offset), int(pieceEnd - offset));
                offset = pieceEnd;
            }
        }
    }
    PushHandOvers();
}

// Expects a range that lies inside one hole. From the hole [0, 100), filling [0, 40) leaves [40,
// 100), filling [90, 100) leaves [40, 90), and filling [50, 60) splits that into [40, 50) and [60,
// 90).
void ResourceDownloader::FillHole(Chunk* chunk, int offset, int length)
{
    auto& frags = chunk->mFrags;
    int end = offset + length;
    for (std::size_t i = 0; i + 1 < frags.size(); i += 2) {
        int start = frags[i].mOffset;
        int stop = frags[i + 1].mOffset;
        if (offset < start || end > stop)
            continue;
        if (offset == start && end == stop) {
            frags.erase(frags.begin() + long(i), frags.begin() + long(i) + 2);
            // The last hole is closed, and from now on the chunk is not requested again.
            if (frags.empty())
                chunk->mFlag = -1;
        } else if (offset == start) {
            frags[i].mOffset = end;
        } else if (end == stop) {
            frags[i + 1].mOffset = offset;
        } else {
            frags.insert(frags.begin() + long(i) + 1, {{offset, -1}, {end, 0}});
        }
        return;
    }
}

// Expects a piece inside one chunk. Bytes for a chunk that nobody wants, or that has no holes, are
// dropped.
void ResourceDownloader::RoutePiece(const _byte* data, int offset, int length)
{
    _dword index = _dword(offset) / _CHUNK_SIZE;
    if (index >= mResChunkCount || mChunks[index] == _null)
        return;
    Chunk* chunk = mChunks[index];
    int pieceEnd = offset + length;
    // Every hole the piece overlaps takes its part; bytes over filled gaps are already present.
    int cursor = offset;
    // With the holes [0, 50) and [80, 100), a piece [30, 90) delivers [30, 50) in the first round
    // and [80, 90) in the second. The bytes between were counted earlier and must not count again.
    while (cursor < pieceEnd && chunk->mFrags.size() >= 2) {
        int holeStart = -1;
        int holeEnd = -1;
        for (std::size_t i = 0; i + 1 < chunk->mFrags.size(); i += 2) {
            if (chunk->mFrags[i + 1].mOffset > cursor && chunk->mFrags[i].mOffset < pieceEnd) {
                holeStart = std::max(chunk->mFrags[i].mOffset, cursor);
                holeEnd = std::min(chunk->mFrags[i + 1].mOffset, pieceEnd);
                break;
            }
        }
        if (holeStart == -1)
            return;
        FillHole(chunk, holeStart, holeEnd - holeStart);

        // Collected first and unlinked after the loop, because unlinking changes the list being
        // walked and may free the chunk.
        std::vector<DownloadRes*> received;
        for (ChunkShare& share : chunk->mReses) {
            DownloadRes* res = share.mRes;
            // The part of the hole that belongs to this resource, in package offsets. One block
            // may serve several resources, and resources may overlap.
            int o = std::max(holeStart, res->mOffset);
            int e = std::min(holeEnd, res->mOffset + res->mLength);
            if (e <= o || res->IsReceived())
                continue;
            // Noted per chunk, so that ResetChunks can take exactly this amount back.
            share.mFinished += e - o;
            WriteResource(res, data + (o - offset), e - o, o - res->mOffset);
            if (res->IsReceived())
                received.push_back(res);
        }
        // Complete resources leave their chunks (a failed check links them again).
        for (DownloadRes* res : received)
            UnlinkChunks(res);
        // The chunk is gone when no pending resource is left in it.
        if (mChunks[index] == _null)
            return;
        cursor = holeEnd;
    }
}

void ResourceDownloader::WriteResource(DownloadRes* res, const _byte* data, int length, int position)
{
    // The first block of a whole file says how long the file is.
    if (res->mLength == -1) {
        res->mLength = length;
    } else if (!VEXEL_CHECK(res->mFinished + length <= res->mLength) || position < 0
               || position + length > res->mLength) {
        return;
    }
    // Left uninitialised: every byte is written before the resource counts as received.
    if (res->mBytes.Data() == _null && res->mLength > 0 && !res->mBytes.Allocate(_dword(res->mLength))) {
        ErrorLog(u"[DL] Can not hold the received data : %ls", res->mName.Text());
        // Back to unknown, so the resource can be asked for as a whole file again.
        if (res->mWhole)
            res->mLength = -1;
        return;
    }
    if (length > 0)
        std::copy(data, data + length, res->mBytes.Data() + position);
    res->mFinished += length;
    // Completeness is judged by the count alone, which works because the holes let each byte of a
    // chunk count once. An empty file has 0 of 0 and is handed over at once.
    if (res->mFinished == res->mLength)
        HandOver(res);
}

void ResourceDownloader::HandOver(DownloadRes* res)
{
    // The writer holds a reference, so a task destroyed meanwhile does not free the resource.
    res->mChecking = true;
    res->mReferences++;
    // The buffer moves to the writer, so a second download starts with an empty one.
    mHandOvers.push_back({res, std::move(res->mBytes)});
}

void ResourceDownloader::PushHandOvers()
{
    std::vector<ResourceWriter::Item> handOvers;
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        // The list is swapped out under the lock and pushed without it.
        handOvers.swap(mHandOvers);
    }
    for (ResourceWriter::Item& received : handOvers)
        mWriter.Push(received.mRes, std::move(received.mBytes));
}

// Called by the writer with a batch of complete resources. Digests and storing run without the
// lock, as they take long; the results are then applied to all of them under it. The references
// taken in HandOver keep the resources alive in between.
void ResourceDownloader::WriteReceived(ResourceWriter::Item* items, std::size_t count, void* context)
{
    auto* self = static_cast<ResourceDownloader*>(context);
    std::vector<const void*> data(count);
    std::vector<std::size_t> sizes(count);
    std::vector<Digest> computed(count);
    for (std::size_t i = 0; i < count; i++) {
        data[i] = items[i].mBytes.Data();
        sizes[i] = items[i].mBytes.Size();
    }
    ResourceDigests(data.data(), sizes.data(), computed.data(), count);
    std::vector<CheckResult> results(count);
    for (std::size_t i = 0; i < count; i++)
        results[i] = self->CheckAndWrite(items[i].mRes, items[i].mBytes, computed[i]);
    std::lock_guard<std::recursive_mutex> lock(self->mLock);
    for (std::size_t i = 0; i < count; i++) {
        DownloadRes* res = items[i].mRes;
        res->mChecking = false;
        // Given up at once, because fetching the same bytes again would not make them writable.
        if (results[i] == CheckResult::_NOT_WRITTEN) {
            res->mFinished = 0;
            // The counter grows for wrong bytes only, as the comparison before it fails for every
            // other result.
            self->GiveUp(res, u"can not be written (is the target full?)");
        } else if (results[i] == CheckResult::_WRONG_BYTES && ++res->mBadChecks >= _MAX_BAD_CHECKS) {
            res->mFinished = 0;
            self->GiveUp(res, StringFormatter::Format(u"wrong bytes %d times (expected digest %ls, received %ls)",
                                                      res->mBadChecks, DigestText(res->mDigest).Text(),
                                                      DigestText(computed[i]).Text()));
        } else if (results[i] == CheckResult::_WRONG_BYTES) {
            res->mFinished = 0;
            if (res->mWhole)
                res->mLength = -1;
            // Its chunks go back to never requested, unless nobody wants the resource any more;
            // the tasks' scans must see it again.
            if (res->mReferences > 1) {
                // Linking comes first, since receiving the last byte took the resource out of its
                // chunks and may have freed them. The new shares start at 0, so ResetChunks takes
                // nothing from this resource's zeroed count, but neighbours in the same chunks do
                // lose their part.
                self->LinkChunks(res);
                self->ResetChunks(res);
                for (auto& list : self->mTasks)
                    for (DownloadTask* task : list)
                        task->mScanFrom = 0;
            }
        }
        // The writer's reference; when the tasks are gone by now, this frees the resource.
        self->ReleaseResource(res);
    }
}

void ResourceDownloader::GiveUp(DownloadRes* res, String reason)
{
    ErrorLog(u"[DL] Give up : %ls - %ls", res->mName.Text(), reason.Text());
    res->mFailure = std::move(reason);
    // Any task may share the resource, so the stored progress of all of them has to be worked out
    // anew.
    for (auto& list : mTasks)
        for (DownloadTask* task : list)
            task->mProgressValid = false;
}

// With an empty digest any stored copy will do; otherwise its digest has to be the same.
bool ResourceDownloader::IsStored(IResourceManager* manager, StringPtr storageName, const Digest& digest)
{
    _dword size = 0;
    Digest stored;
    return manager->GetInfo(storageName, size, stored) && (digest == Digest() || stored == digest);
}

// The order is fixed: the digest belongs to the bytes as they arrived, so it is compared before
// they are changed; then come unscrambling, unpacking and storing.
ResourceDownloader::CheckResult ResourceDownloader::CheckAndWrite(const DownloadRes* res, ByteBuffer& bytes,
                                                                  const Digest& computed)
{
    IResourceManager* manager = GetResourceManager();
    // A resource without a known digest skips the comparison.
    if (!(res->mDigest == Digest()) && !(computed == res->mDigest)) {
        if (res->mUrl)
            WarningLog(u"[DL] Bad checksum : %ls (%ls) - %ls", res->mName.Text(), res->mSource.Text(),
                       DigestText(computed).Text());
        else
            WarningLog(u"[DL] Bad checksum : %ls - %ls", res->mName.Text(), DigestText(computed).Text());
        return CheckResult::_WRONG_BYTES;
    }
    if (mVerbose)
        TraceLog(u"[DL] Finish to download : %ls", res->mName.Text());
    String key = manager->GetArchiveKey();
    // Applies only to bytes cut out of the package, and before IsPacked, which has to see the
    // plain bytes.
    if (!key.IsEmpty() && !res->mUrl && res->mOffset != -1)
        ScrambleBytes(bytes.Data(), bytes.Size(), 0, MakeScrambleKey(key));
    if (IsPacked(bytes.Data(), bytes.Size()) && !UnpackBuffer(bytes))
        ErrorLog(u"[DL] Can not unpack : %ls", res->mName.Text());
    // Stored under the digest of the received bytes, not of the unpacked ones, so that IsStored
    // can later compare it with the manifest's.
    bool written = res->mUrl ? manager->WriteFile(res->mName, bytes.Data(), bytes.Size(), res->mDigest)
                             : manager->Write(res->mName, bytes.Data(), bytes.Size(), res->mDigest);
    if (!written) {
        ErrorLog(u"[DL] Can not write : %ls", res->mName.Text());
        return CheckResult::_NOT_WRITTEN;
    }
    return CheckResult::_WRITTEN;
}

} // namespace Vexel
