// The loader download with its CDN cycling, and the revocation list.
#include "common/log.h"
#include "common/log_url.h"
#include "common/packing.h"
#include "common/string_formatter.h"
#include "download/retry_wait.h"
#include "download/web_job.h"
#include "download/worker_thread.h"
#include "launcher/loader/loader_host.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "platform/system_info.h"
#include "trust/loader_revocation.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace Vexel {

namespace {

// In milliseconds, as NextAddress adds the picked wait to the window system's clock.
constexpr RetryWait _ROUND_WAIT{2000, 60000};
constexpr long _NOT_FOUND = 404;

// Why a file could not be written into its folder, in the player's words: from the error of the
// write when it names a cause, else from what the folder shows (a write that failed late may
// leave an unrelated error behind).
String WriteFailureCause(int error, StringPtr folder, _qword size)
{
    // A full disk and a used-up quota read the same to the player. Codes without a case go on to
    // the tests of the folder below.
    switch (error) {
    case ENOSPC:
    case EDQUOT: return u"the disk is full";
    case EACCES:
    case EPERM: return u"no permission to write there";
    case EROFS: return u"the disk is read-only";
    case EFBIG: return u"the file is larger than this session may write";
    default: break;
    }
    std::string native = NativePath(folder);
    if (GetFreeSpace(folder) < size)
        return u"the disk is full";
    // access sets errno anew on failure, so the value tested here is its own; the write's error is
    // still held in the parameter for the text returned last.
    if (::access(native.c_str(), W_OK) != 0)
        return errno == EROFS ? u"the disk is read-only" : u"no permission to write there";
    return WideText(std::strerror(error));
}

} // namespace

// Index 0 stands for the source address itself and 1 to Length() for the CDN addresses, so index 2
// picks cdnAddresses[1]. An index past the end, an empty address or a URL without a host falls
// back to the source. The version query is added in either case.
LoaderRequest MakeLoaderRequest(StringPtr sourceURL, const Array<String>& cdnAddresses, _dword cdnIndex)
{
    LoaderRequest request;
    request.mURL = sourceURL;
    String host = UrlHost(sourceURL);
    if (cdnIndex >= 1 && cdnIndex <= cdnAddresses.Length() && !host.IsEmpty() && !cdnAddresses[cdnIndex - 1].IsEmpty()) {
        // Rewriting an HTTPS address would check the certificate against the CDN address: the
        // connection goes there instead and the request still names the host.
        if (sourceURL.StartsWith(u"https:", true))
            request.mConnectAddress = cdnAddresses[cdnIndex - 1];
        else
            request.mURL.Replace(host, cdnAddresses[cdnIndex - 1]);
    }
    request.mURL += _LOADER_VERSION_QUERY;
    return request;
}

// mDownload is one slot shared by the loader's worker and the revocation list's, and both fill
// mDownloadBuffer. The worker has to be stopped before that buffer is cleared or read. Without a
// worker the call does nothing.
void LoaderHost::StopDownload()
{
    if (mDownload != _null) {
        WorkerThread::Destroy(mDownload);
        mDownload = _null;
    }
}

void LoaderHost::StartDownload()
{
    if (mSourceURL.IsEmpty())
        return;
    // The connection is made once and kept for later attempts. Its Host header names the source
    // host, because over plain HTTP the URL may carry a CDN address in its place.
    if (mConnection == _null) {
        mConnection = CreateWebHandle(false);
        String host = UrlHost(mSourceURL);
        if (mConnection != _null && !host.IsEmpty())
            AddWebHeader(mConnection, StringFormatter::Format(u"Host: %ls", host.Text()));
        SetWebTrustFile(mConnection, mSettings.mServerTrustFile);
    }
    mProgress = 0.0f;
    StopDownload();
    mDownloadBuffer.Clear();
    LoaderRequest request = MakeLoaderRequest(mSourceURL, mCdnAddresses, mCdnIndex);
    // Set on each start, even when empty: the connection is reused and would otherwise keep the
    // address of the attempt before.
    SetWebConnectAddress(mConnection, request.mConnectAddress);
    TraceLog(u"[MC] Download loader %ls", LogURL(request.mURL).Text());
    mDownload = StartWebDownload(request.mURL, &mDownloadBuffer, 0, 0, -1, mConnection, u"", &mProgress, &mDownloadStatus);
    // 0 means that the stall clock is not running; PollDownload starts it when it first sees zero
    // progress.
    mStallStart = 0;
}

// Rebuilds the request from mCdnIndex, so it has to be asked before NextAddress moves the index. A
// status above 0 means that a server replied; otherwise the text names the address the connection
// went to.
String LoaderHost::StallReason() const
{
    LoaderRequest request = MakeLoaderRequest(mSourceURL, mCdnAddresses, mCdnIndex);
    long status = mDownloadStatus.load();
    if (status == _NOT_FOUND)
        return StringFormatter::Format(u"not found at %ls", request.mURL.Text());
    if (status > 0)
        return StringFormatter::Format(u"the server answered %d for %ls", int(status), request.mURL.Text());
    String host = request.mConnectAddress.IsEmpty() ? UrlHost(request.mURL) : request.mConnectAddress;
    return StringFormatter::Format(u"no answer from %ls", host.Text());
}

void LoaderHost::NextAddress(StringPtr reason)
{
    // With two CDN addresses the index runs 0, 1, 2, 0; with none it stays 0, so each failure ends
    // a round.
    mCdnIndex = (mCdnIndex + 1) % (mCdnAddresses.Length() + 1);
    if (mCdnIndex != 0) {
        StartDownload();
        return;
    }
    // Every address failed once more: a server that keeps failing is asked less and less often.
    StopDownload();
    mFailedRounds++;
    _dword wait = _ROUND_WAIT.Pick(mFailedRounds, mRandom);
    mRetryAt = mWindows->Now() + wait;
    mWaitingRetry = true;
    TraceLog(u"[MC] Loader download failed at every address (%ls), round %u, next in %u ms", reason.Text(),
             mFailedRounds, wait);
    // The message does not end the attempts: mWaitingRetry stays set and the rounds go on.
    if (mFailedRounds >= _ROUNDS_BEFORE_MESSAGE) {
        mErrorText = StringFormatter::Format(u"Invalid loader, contact %ls (%ls)", mSettings.mSupportContact.Text(),
                                             reason.Text());
        mDownloadFailed = true;
    }
}

// Drives the loader download through repeated calls: starts a due retry, moves on from a stalled
// address, and checks and stores a finished file. True comes once per download, when the checked
// loader lies at mLoaderPath; false covers running, waiting and failed alike.
bool LoaderHost::PollDownload()
{
    // The signed difference stays right when the clock wraps: with mRetryAt at 0xFFFFFFFB and the
    // clock at 5 it is 10, so the retry is due. A plain comparison would take 5 for earlier.
    if (mWaitingRetry && !mBlocked && std::int32_t(mWindows->Now() - mRetryAt) >= 0) {
        mWaitingRetry = false;
        StartDownload();
    }
    if (mLoaderPath.IsEmpty() || mDownload == _null || mBlocked)
        return false;
    float progress = mProgress.load();
    if (progress == 0.0f) {
        _dword now = mWindows->Now();
        if (mStallStart == 0)
            mStallStart = now;
        // The stall clock counts only while progress reads 0. The reason is built before
        // NextAddress runs, so it names the address that stalled.
        if (now - mStallStart > _STALL_MILLISECONDS) {
            TraceLog(u"[MC] Loader download stalled, next address");
            NextAddress(StallReason());
            return false;
        }
    }
    if (progress != 1.0f)
        return false;
    // The worker is done with the buffer once progress reads 1.0.
    StopDownload();
    // The digest is taken after unpacking, so mExpectedDigest must describe the unpacked file and
    // not the one on the server.
    if (!UnpackBuffer(mDownloadBuffer) || !DigestText(ResourceDigest(mDownloadBuffer.Data(), mDownloadBuffer.Size())).IsEqual(mExpectedDigest)) {
        TraceLog(u"[MC] Loader digest mismatch, next address");
        String host = UrlHost(MakeLoaderRequest(mSourceURL, mCdnAddresses, mCdnIndex).mURL);
        NextAddress(StringFormatter::Format(u"wrong digest of the loader from %ls", host.Text()));
        return false;
    }
    // When the path is taken and cannot be freed, the loader gets a name of its own: thread id
    // 4660 gives "<name>-00001234.<extension>". mTempLoaderFile makes Reset delete that file
    // later.
    if ((FileExists(mLoaderPath) || DirectoryExists(mLoaderPath)) && !DeleteFileForced(mLoaderPath)) {
        String extension = StringFormatter::GetExtension(mLoaderPath);
        mLoaderPath = StringFormatter::Format(u"%ls-%.8x.%ls", StringFormatter::RemoveExtension(mLoaderPath).Text(),
                                              unsigned(gettid()), extension.Text());
        mTempLoaderFile = true;
    }
    // Cleared so that a leftover from an earlier call is not read as the cause of this write's
    // failure, and saved right after the write, before other calls can change it.
    errno = 0;
    if (!WriteBufferToFile(mDownloadBuffer.Data(), mDownloadBuffer.Size(), mLoaderPath)) {
        int error = errno;
        String folder = StringFormatter::GetDirectory(mLoaderPath);
        String cause = WriteFailureCause(error, folder, mDownloadBuffer.Size());
        TraceLog(u"[MC] Failed to create loader file %ls: %ls", mLoaderPath.Text(), cause.Text());
        mErrorText = StringFormatter::Format(u"Cannot write the game into %ls: %ls", folder.Text(), cause.Text());
        return false;
    }
    mDownloadBuffer.Clear();
    mDownloadFailed = false;
    mFailedRounds = 0;
    mErrorText.Clear();
    return true;
}

// Without a URL mRevocationStart is left as it is; at 0 it keeps CheckRevocation idle. With one, a
// loader download still in the shared slot is ended first.
void LoaderHost::StartRevocationDownload()
{
    mRevocationProgress = 0.0f;
    if (mSettings.mRevocationURL.IsEmpty())
        return;
    StopDownload();
    if (mConnection != _null)
        SetWebConnectAddress(mConnection, u"");
    // Its own connection: the loader's carries the loader host's name.
    mRevocationStart = mWindows->Now();
    mDownload = StartWebDownload(mSettings.mRevocationURL, &mDownloadBuffer, 0, 0, -1, _null, u"", &mRevocationProgress);
}

String LoaderHost::RevocationFile() const
{
    return !mRevocationFile.IsEmpty() ? mRevocationFile : GetLocalDataDirectory() + u"/vexel/revoked-loaders.lst";
}

// A file that cannot be read gives an empty list without a word; only one that was read and
// refused is logged.
Array<RevocationRecord> LoaderHost::StoredRevocations()
{
    Array<RevocationRecord> records;
    ByteBuffer stored;
    String reason;
    String path = RevocationFile();
    // The stored copy is checked again: the folder is the player's, but the list is not theirs to write.
    if (ReadFileToBuffer(stored, path)
        && !ReadSignedRevocationList(stored.Data(), stored.Size(), mSettings, records, reason))
        TraceLog(u"[MC] The stored revocation list %ls is refused: %ls", path.Text(), reason.Text());
    return records;
}

// Blocks the session when a record matches a loaded digest, and tells whether it did so now. While
// blocked, Step runs no game frame and ForwardMessage passes nothing on.
bool LoaderHost::ApplyRevocation(const Array<RevocationRecord>& records)
{
    const RevocationRecord* record = FindRevocation(records, mLoadedDigests);
    if (record == _null || mBlocked)
        return false;
    // A record without text still has to tell the player something.
    mErrorText = !record->mMessage.IsEmpty() ? record->mMessage
                                             : String(u"Illegle loader, contact ") + mSettings.mSupportContact;
    TraceLog(u"[MC] Loader revoked: %ls", mErrorText.Text());
    mBlocked = true;
    Unload();
    // Step ends this timer once the game has started. While blocked the loading screen is drawn
    // again, so the timer is set again too.
    mWindows->KillTimer(mHostWindow, _TICK_TIMER_ID);
    mTimerRunning = mWindows->SetTimer(mHostWindow, _TICK_TIMER_ID, _TICK_INTERVAL);
    return true;
}

// Called on each Step, it acts once per started download: when the list is complete or the time
// limit has passed. mRevocationStart at 0 means that no check is pending.
void LoaderHost::CheckRevocation()
{
    if (mBlocked || mRevocationStart == 0)
        return;
    bool complete = mRevocationProgress.load() == 1.0f;
    if (!complete && mWindows->Now() - mRevocationStart <= _REVOCATION_TIME_LIMIT)
        return;
    mRevocationStart = 0;
    mRevocationProgress = 0.0f;
    StopDownload();
    Array<RevocationRecord> records;
    String reason = u"no answer in time";
    // On a timeout the list is not read at all and reason keeps its preset text. Only a list that
    // passed the signed read replaces the stored one, and it is applied even if it cannot be kept.
    if (complete && ReadSignedRevocationList(mDownloadBuffer.Data(), mDownloadBuffer.Size(), mSettings, records, reason)) {
        String path = RevocationFile();
        if (!WriteBufferToFile(mDownloadBuffer.Data(), mDownloadBuffer.Size(), path))
            TraceLog(u"[MC] Cannot keep the revocation list in %ls", path.Text());
    } else {
        TraceLog(u"[MC] Revocation list from %ls refused (%ls): the last good list holds",
                 LogURL(mSettings.mRevocationURL).Text(), reason.Text());
        records = StoredRevocations();
    }
    mDownloadBuffer.Clear();
    ApplyRevocation(records);
}

} // namespace Vexel
