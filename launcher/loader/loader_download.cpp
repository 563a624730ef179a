// The loader download with its CDN cycling, and the revocation list.
#include "common/log.h"
#include "common/packing.h"
#include "common/string_formatter.h"
#include "download/web_job.h"
#include "download/worker_thread.h"
#include "launcher/loader/loader_host.h"
#include "platform/file.h"
#include "trust/loader_revocation.h"

#include <unistd.h>

namespace Vexel {

String LoaderURLHost(StringPtr url)
{
    Array<String> pieces;
    StringFormatter::Split(url, pieces, u"/", u" \t");
    for (const String& piece : pieces) {
        if (piece.IsEmpty() || piece.StartsWith(u"http", true))
            continue;
        int colon = piece.IndexOf(u':');
        return colon >= 0 ? piece.SubString(0, colon) : piece;
    }
    return String();
}

LoaderRequest MakeLoaderRequest(StringPtr sourceURL, const Array<String>& cdnAddresses, _dword cdnIndex)
{
    LoaderRequest request;
    request.mURL = sourceURL;
    String host = LoaderURLHost(sourceURL);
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
    if (mConnection == _null) {
        mConnection = CreateWebHandle(false);
        String host = LoaderURLHost(mSourceURL);
        if (mConnection != _null && !host.IsEmpty())
            AddWebHeader(mConnection, StringFormatter::Format(u"Host: %ls", host.Text()));
        SetWebTrustFile(mConnection, mSettings.mServerTrustFile);
    }
    mProgress = 0.0f;
    StopDownload();
    mDownloadBuffer.Clear();
    LoaderRequest request = MakeLoaderRequest(mSourceURL, mCdnAddresses, mCdnIndex);
    SetWebConnectAddress(mConnection, request.mConnectAddress);
    TraceLog(u"[MC] Download loader %ls", request.mURL.Text());
    mDownload = StartWebDownload(request.mURL, &mDownloadBuffer, 0, 0, -1, mConnection, u"", &mProgress);
    mStallStart = 0;
}

void LoaderHost::NextAddress()
{
    mCdnIndex = (mCdnIndex + 1) % (mCdnAddresses.Length() + 1);
    StartDownload();
}

bool LoaderHost::PollDownload()
{
    if (mLoaderPath.IsEmpty() || mDownload == _null || mBlocked)
        return false;
    float progress = mProgress.load();
    if (progress == 0.0f) {
        _dword now = mWindows->Now();
        if (mStallStart == 0)
            mStallStart = now;
        if (now - mStallStart > _STALL_MILLISECONDS) {
            TraceLog(u"[MC] Loader download stalled, next address");
            NextAddress();
        }
    }
    if (progress != 1.0f)
        return false;
    // The worker is done with the buffer once progress reads 1.0.
    StopDownload();
    if (!UnpackBuffer(mDownloadBuffer) || !DigestText(ResourceDigest(mDownloadBuffer.Data(), mDownloadBuffer.Size())).IsEqual(mExpectedDigest)) {
        TraceLog(u"[MC] Loader digest mismatch, next address");
        NextAddress();
        return false;
    }
    if ((FileExists(mLoaderPath) || DirectoryExists(mLoaderPath)) && !DeleteFileForced(mLoaderPath)) {
        String extension = StringFormatter::GetExtension(mLoaderPath);
        mLoaderPath = StringFormatter::Format(u"%ls-%.8x.%ls", StringFormatter::RemoveExtension(mLoaderPath).Text(),
                                              unsigned(gettid()), extension.Text());
        mTempLoaderFile = true;
    }
    if (!WriteBufferToFile(mDownloadBuffer.Data(), mDownloadBuffer.Size(), mLoaderPath)) {
        TraceLog(u"[MC] Failed to create loader file %ls", mLoaderPath.Text());
        mErrorText = StringFormatter::Format(u"Cannot write %ls", mLoaderPath.Text());
        return false;
    }
    mDownloadBuffer.Clear();
    return true;
}

void LoaderHost::StartRevocationDownload()
{
    mRevocationProgress = 0.0f;
    if (mSettings.mRevocationURL.IsEmpty())
        return;
    StopDownload();
    if (mConnection != _null)
        SetWebConnectAddress(mConnection, u"");
    // Its own connection: the loader's carries the loader host's name.
    mDownload = StartWebDownload(mSettings.mRevocationURL, &mDownloadBuffer, 0, 0, -1, _null, u"", &mRevocationProgress);
}

void LoaderHost::CheckRevocation()
{
    if (mRevocationProgress.load() != 1.0f || mBlocked)
        return;
    mRevocationProgress = 0.0f;
    StopDownload();
    for (const RevocationRecord& record : ParseRevocationList(mDownloadBuffer.Data(), mDownloadBuffer.Size())) {
        if (!(record.mDigest == mLoadedDigest))
            continue;
        // A record without text still has to tell the player something.
        mErrorText = !record.mMessage.IsEmpty() ? record.mMessage
                                                : String(u"Illegle loader, contact ") + mSettings.mSupportContact;
        TraceLog(u"[MC] Loader revoked: %ls", mErrorText.Text());
        mBlocked = true;
        Unload();
        mWindows->KillTimer(mHostWindow, _TICK_TIMER_ID);
        mTimerRunning = mWindows->SetTimer(mHostWindow, _TICK_TIMER_ID, _TICK_INTERVAL);
    }
    mDownloadBuffer.Clear();
}

} // namespace Vexel
