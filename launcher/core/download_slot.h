// DownloadSlot: one asynchronous HTTP download into memory, polled from idle functions on the
// user-interface thread. The download runs on its own worker (download/web_job.h); the slot's
// buffer is touched by the worker only until progress reaches 1.0 or the worker is stopped.
//
// The launcher keeps two: the shared slot (the new program, the server information and the
// plug-in installer; starting one of them replaces the download of another) and the hall slot.
#pragma once

#include "common/byte_buffer.h"
#include "common/string.h"
#include "common/types.h"

#include <atomic>

namespace Vexel {

class WorkerThread;

// What a slot's download is for.
inline constexpr int _SLOT_NONE = -1;
inline constexpr int _SLOT_PLUGIN_INSTALLER = 2;
inline constexpr int _SLOT_SERVER_INFO = 3;
inline constexpr int _SLOT_NEW_PROGRAM = 5;

// A download that stays at 0 % or 50 % this long counts as stalled.
inline constexpr _dword _SLOT_STALL_LIMIT = 5000;

struct DownloadSlot {
    DownloadSlot() = default;
    DownloadSlot(const DownloadSlot&) = delete;
    DownloadSlot& operator=(const DownloadSlot&) = delete;
    // Stops the running download.
    ~DownloadSlot();

    WorkerThread* mDownload = _null;
    std::atomic<float> mProgress{0.0f};
    ByteBuffer mBuffer;
    String mTargetFile;  // "" keeps the bytes in memory
    int mKind = _SLOT_NONE;
    _dword mStallStart = 0;  // 0: not stalling
    // Most bytes the answer may have (0: no limit). A longer one is not kept: mOversize is set by
    // the worker and the next poll ends the download.
    _dword mSizeLimit = 0;
    std::atomic<bool> mOversize{false};
};

// The launcher's two slots.
DownloadSlot& SharedDownloadSlot();
DownloadSlot& HallDownloadSlot();

// Stops the download and keeps what it received; progress back to 0.
void StopSlotDownload(DownloadSlot& slot);
// Stops and discards the running download; progress and stall back to 0, the buffer emptied. The
// kind and target file stay.
void ResetSlot(DownloadSlot& slot);
// Replaces whatever the slot does by a download of url (no time limit, whole body); cookie, when
// not empty, is sent as the request's cookie header. sizeLimit (0: none) caps the answer kept in
// memory: a longer answer is dropped, not collected.
void StartSlot(DownloadSlot& slot, StringPtr url, int kind, StringPtr targetFile, StringPtr cookie = u"",
               _dword sizeLimit = 0);
// The idle poll at now (the window system's milliseconds tick): true when the download of the new program ends (done or stalled) or any other
// kind but the plug-in installer is complete. A complete program download is saved to its target
// file first. An answer over the size limit ends at once: true with mOversize set and the buffer empty.
bool PollSlot(DownloadSlot& slot, _dword now);
// Writes the buffer (unpacked when it is a packed container) to the target file as an executable
// program, traces "[MC] Save file to %ls, %d" and clears the target. False when it was not written.
bool SaveSlotFile(DownloadSlot& slot);

} // namespace Vexel
