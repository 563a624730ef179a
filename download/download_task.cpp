/*
 * Keeps one caller's list of shared resources and works out how far they have come. Resources are
 * obtained from the owner, may be held by several tasks at once, and go back to it in Forget. The
 * state is guarded by the owner's mutex, which is recursive so that AddManifestEntries can hold it
 * while AddResource locks it again. Received bytes and finished count are stored by Recompute,
 * which GetProgress calls; their getters return the stored figures and do not count afresh.
 */
#include "download/download_task.h"

#include "common/string_formatter.h"
#include "download/resource_downloader.h"
#include "storage/resource_manager.h"
#include "storage/resource_manifest.h"

#include <algorithm>

namespace Vexel {

namespace {

// A resource of unknown length counts this much toward a task's total.
constexpr _qword _UNKNOWN_LENGTH_WEIGHT = 0x40000;
// Progress is recomputed at most this often while a task is paused or loading.
constexpr _dword _PROGRESS_CACHE_MS = 100;

// Compares whole parts: "need" does not match the groups "needed:ui".
bool GroupHolds(StringPtr groups, StringPtr part)
{
    Array<String> parts;
    StringFormatter::Split(groups, parts, u":", u" \t");
    for (const String& each : parts)
        if (each.IsEqual(part))
            return true;
    return false;
}

} // namespace

// The lock belongs to the owner, so a task must not outlive its downloader.
DownloadTask::DownloadTask(ResourceDownloader* owner, int priority, _dword id)
    : mOwner(owner), mLock(&owner->mLock), mId(id), mPriority(priority)
{
}

DownloadTask::~DownloadTask()
{
    Forget();
}

// Releases once per list entry: a resource listed twice was obtained twice. It takes no lock
// itself, so the caller must hold it or be sure that no other thread uses the task.
void DownloadTask::Forget()
{
    for (DownloadRes* res : mReses)
        mOwner->ReleaseResource(res);
    mReses.clear();
    IResourceManager* manager = GetResourceManager();
    for (IDataStream*& stream : mLoaded)
        manager->Release(stream);
    mLoaded.clear();
}

// Progress is weighted by bytes. With one finished resource of 262144 bytes and one of unknown
// length with nothing received, the total is 262144 + 0x40000 = 524288 and the progress 0.5.
void DownloadTask::Recompute(_dword now)
{
    mProgressTime = now;
    mProgressValid = true;
    mReceived = 0;
    mFinishedCount = 0;
    _qword total = 0;
    for (const DownloadRes* res : mReses) {
        total += res->mLength == -1 ? _UNKNOWN_LENGTH_WEIGHT : _qword(res->mLength);
        mReceived += _qword(res->mFinished);
        if (res->IsFinished())
            mFinishedCount++;
    }
    // An empty task counts as complete, since 0 equals 0. The flag stays set until AddResource
    // clears it.
    if (mFinishedCount == mReses.size()) {
        mFlags |= _COMPLETE;
        mProgress = 1.0f;
    } else if (total == 0) {
        // Reached when the unfinished resources all have length 0, for instance while still being
        // checked; it avoids a division by zero.
        mProgress = 0.0f;
    } else {
        // The cap reserves 1.0 for a complete task. All bytes can be in while the writer still
        // checks them, and a resource of unknown length can receive more than its assumed weight.
        mProgress = std::min(0.9999f, float(double(mReceived) / double(total)));
    }
}

float DownloadTask::GetProgress()
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    if ((mFlags & _COMPLETE) != 0)
        return 1.0f;
    _dword now = mOwner->mClock();
    // The unsigned difference survives a wrap of the clock: 0x14 - 0xFFFFFFF0 gives 36 ms. A task
    // that is neither paused nor loading is recomputed on each call until it completes.
    bool cached = (mFlags & (_PAUSED | _LOADING)) != 0 && mProgressValid && now - mProgressTime < _PROGRESS_CACHE_MS;
    if (!cached)
        Recompute(now);
    return mProgress;
}

_qword DownloadTask::GetTotalBytes()
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    return mTotal;
}

_qword DownloadTask::GetReceivedBytes()
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    return mReceived;
}

_dword DownloadTask::GetResourceCount()
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    return _dword(mReses.size());
}

_dword DownloadTask::GetFinishedCount()
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    return mFinishedCount;
}

String DownloadTask::GetResourceSource(_dword index)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    return index < mReses.size() ? mReses[index]->mSource : String();
}

// Returns -1 for a length not known yet, but 0 for an index past the end.
int DownloadTask::GetResourceLength(_dword index)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    return index < mReses.size() ? mReses[index]->mLength : 0;
}

int DownloadTask::GetResourceFinished(_dword index)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    return index < mReses.size() ? mReses[index]->mFinished : 0;
}

// Appends to the array without clearing it, as do the two lists below.
void DownloadTask::ListSources(Array<String>& sources)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    for (const DownloadRes* res : mReses)
        sources.Append(res->mSource);
}

void DownloadTask::ListFinished(Array<String>& sources)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    for (const DownloadRes* res : mReses)
        if (res->IsFinished())
            sources.Append(res->mSource);
}

void DownloadTask::ListPending(Array<String>& sources)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    for (const DownloadRes* res : mReses)
        if (!res->IsFinished())
            sources.Append(res->mSource);
}

// The task takes over the caller's reference and releases it in Forget.
void DownloadTask::AddLoadedStream(IDataStream* stream)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    if (stream != _null)
        mLoaded.push_back(stream);
}

// The stream stays owned by the task. While the task is loading, the list may still grow and
// nothing is handed out.
IDataStream* DownloadTask::GetLoadedStream(_dword index)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    if (!VEXEL_CHECK(( mFlags & _LOADING ) == 0) || index >= mLoaded.size())
        return _null;
    return mLoaded[index];
}

int DownloadTask::GetPriority()
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    return mPriority;
}

void DownloadTask::SetPriority(int priority)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    priority = std::clamp(priority, 0, 3);
    if (priority == mPriority)
        return;
    int old = mPriority;
    mPriority = priority;
    // mPriority already holds the new value, so the owner is told the old one separately.
    mOwner->Relist(this, old);
}

String DownloadTask::GetText()
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    return mText;
}

void DownloadTask::SetText(StringPtr text)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    mText = text;
}

void DownloadTask::Pause()
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    mFlags |= _PAUSED;
}

void DownloadTask::Resume()
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    mFlags &= ~_PAUSED;
}

bool DownloadTask::IsPaused()
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    return (mFlags & _PAUSED) != 0;
}

void DownloadTask::AddResource(StringPtr name, StringPtr source)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    StringPtr given = source.IsEmpty() ? name : source;
    String key(given);
    // Brings the name into the form that mSource is compared in; URLs and names beginning with "<"
    // are kept as given.
    if (!key.StartsWith(u"http://"))
        key = given[0] == u'<' ? String(given) : StringFormatter::ResourceName(given);
    // Add-all mode skips the search for duplicates, which for 1000 distinct entries would take
    // 499500 comparisons. The flag is not cleared here, so later single additions skip it too and
    // a resource can be listed twice.
    if ((mFlags & _ADD_ALL) == 0) {
        for (const DownloadRes* res : mReses)
            if (res->mSource == key)
                return;
    }
    DownloadRes* res = mOwner->ObtainResource(name, given, this);
    // An unknown length adds nothing to the byte total, although Recompute gives it a weight in
    // the progress.
    if (res->mLength != -1)
        mTotal += _qword(res->mLength);
    mReses.push_back(res);
    // Reopens a completed task; with the flag left set, GetProgress would go on answering 1.0
    // without looking at the new resource.
    mFlags &= ~_COMPLETE;
    mProgressValid = false;
    mProgress = 0.0f;
}

void DownloadTask::AddManifestEntries(StringPtr groupPart)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    mFlags |= _ADD_ALL;
    ResourceManifest* manifest = ResourceManifest::Shared();
    if (manifest == _null)
        return;
    struct Adding {
        DownloadTask* mTask;
        StringPtr mPart;
    } adding{this, groupPart};
    // The lambda captures nothing, so the task and the wanted part reach it through the argument
    // pointer.
    manifest->Enumerate(
        [](StringPtr name, int, int, const Digest&, StringPtr group, void* argument, void*) {
            auto* self = static_cast<Adding*>(argument);
            if (self->mPart.IsEmpty() || GroupHolds(group, self->mPart))
                self->mTask->AddResource(name, StringPtr());
            return true;
        },
        &adding, _null);
}

void DownloadTask::AddGroup(StringPtr group)
{
    // An empty group would mean every entry; it names none.
    if (group.IsEmpty()) {
        std::lock_guard<std::recursive_mutex> lock(*mLock);
        mFlags |= _ADD_ALL;
        return;
    }
    AddManifestEntries(group);
}

void DownloadTask::AddAll()
{
    AddManifestEntries(StringPtr());
}

void DownloadTask::AddNeeded()
{
    AddManifestEntries(u"needed");
}

_dword DownloadTask::NotifyResources()
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    // The hook runs with the lock held and inside a walk of mReses, so it must not add resources
    // to this task.
    if (mOwner->mResourceHook != _null)
        for (const DownloadRes* res : mReses)
            mOwner->mResourceHook(res->mSource, this);
    return _dword(mReses.size());
}

_dword DownloadTask::GetFailedCount()
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    return _dword(std::count_if(mReses.begin(), mReses.end(), [](const DownloadRes* res) { return res->IsFailed(); }));
}

String DownloadTask::GetResourceFailure(_dword index)
{
    std::lock_guard<std::recursive_mutex> lock(*mLock);
    return index < mReses.size() ? mReses[index]->mFailure : String();
}

} // namespace Vexel
