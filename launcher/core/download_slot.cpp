#include "launcher/core/download_slot.h"

#include "common/log.h"
#include "common/packing.h"
#include "download/web_job.h"
#include "download/worker_thread.h"
#include "platform/executable_file.h"
#include "platform/file.h"

namespace Vexel {

namespace {

// Progress values at which a download sits while it waits: before the first byte, and half-way
// (where a transfer that has the size of its answer but no more bytes reports).
bool IsWaitingProgress(float progress)
{
    return progress == 0.0f || progress == 0.5f;
}

void StopDownload(DownloadSlot& slot)
{
    if (slot.mDownload != _null) {
        WorkerThread::Destroy(slot.mDownload);
        slot.mDownload = _null;
    }
}

// The worker's side of a slot with a size limit: each block goes behind the ones before it in this
// attempt (a retried attempt starts again at 0), until the answer passes the limit.
void KeepBlock(const _byte* data, _dword size, _dword total, void* argument, void*)
{
    auto& slot = *static_cast<DownloadSlot*>(argument);
    if (slot.mOversize.load())
        return;
    if (size > slot.mSizeLimit || total > slot.mSizeLimit - size) {
        slot.mOversize.store(true);
        slot.mBuffer.Clear();
        return;
    }
    bool restarted = slot.mBuffer.Size() != total;
    if ((restarted && !slot.mBuffer.Resize(total)) || !slot.mBuffer.Append(data, size)) {
        // Out of memory: as good as too large, and nothing half kept.
        slot.mOversize.store(true);
        slot.mBuffer.Clear();
    }
}

} // namespace

void StopSlotDownload(DownloadSlot& slot)
{
    StopDownload(slot);
    slot.mProgress.store(0.0f);
    slot.mStallStart = 0;
}

DownloadSlot::~DownloadSlot()
{
    StopDownload(*this);
}

DownloadSlot& SharedDownloadSlot()
{
    static DownloadSlot sSlot;
    return sSlot;
}

DownloadSlot& HallDownloadSlot()
{
    static DownloadSlot sSlot;
    return sSlot;
}

void ResetSlot(DownloadSlot& slot)
{
    StopDownload(slot);
    slot.mProgress.store(0.0f);
    slot.mStallStart = 0;
    slot.mBuffer.Clear();
    slot.mOversize.store(false);
}

void StartSlot(DownloadSlot& slot, StringPtr url, int kind, StringPtr targetFile, StringPtr cookie, _dword sizeLimit)
{
    slot.mTargetFile = targetFile;
    ResetSlot(slot);
    slot.mKind = kind;
    slot.mSizeLimit = sizeLimit;
    slot.mDownload = sizeLimit == 0
                         ? StartWebDownload(url, &slot.mBuffer, 0, 0, -1, _null, cookie, &slot.mProgress)
                         : StartWebDownload(url, KeepBlock, &slot, _null, 0, 0, -1, _null, cookie, &slot.mProgress);
}

bool SaveSlotFile(DownloadSlot& slot)
{
    bool saved = UnpackBuffer(slot.mBuffer) && WriteBufferToFile(slot.mBuffer.Data(), slot.mBuffer.Size(), slot.mTargetFile)
              && MarkExecutable(slot.mTargetFile);
    TraceLog(u"[MC] Save file to %ls, %d", slot.mTargetFile.Text(), saved ? 1 : 0);
    slot.mTargetFile.Clear();
    return saved;
}

bool PollSlot(DownloadSlot& slot, _dword now)
{
    if (slot.mDownload == _null)
        return false;
    if (slot.mOversize.load()) {
        StopSlotDownload(slot);
        slot.mBuffer.Clear();
        return true;
    }
    float progress = slot.mProgress.load();
    if (IsWaitingProgress(progress)) {
        if (slot.mStallStart == 0)
            slot.mStallStart = now != 0 ? now : 1;
        // The stalled download stays in place: a later start or reset stops it.
        if (now - slot.mStallStart > _SLOT_STALL_LIMIT)
            return slot.mKind == _SLOT_NEW_PROGRAM;
    } else
        slot.mStallStart = 0;
    if (progress < 1.0f)
        return false;
    StopSlotDownload(slot);
    if (slot.mKind != _SLOT_PLUGIN_INSTALLER && slot.mKind != _SLOT_NEW_PROGRAM)
        return true;
    if (!slot.mTargetFile.IsEmpty())
        SaveSlotFile(slot);
    return slot.mKind == _SLOT_NEW_PROGRAM;
}

} // namespace Vexel
