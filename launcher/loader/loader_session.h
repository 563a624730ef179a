// LoaderSession: what the game loader host knows about one game session - the host window, the
// loader's source and file, its download and trust state, the loading screen's animation and the
// game's parameters. The host starts each session from a default value; the resources it owns
// (the module, the download worker, the connection, the loading screen) stay with the host, which
// releases them first.
#pragma once

#include "common/array.h"
#include "common/byte_buffer.h"
#include "common/digest.h"
#include "common/string.h"
#include "common/types.h"
#include "trust/loader_revocation.h"
#include "ui/window_system/window_system.h"

namespace Vexel {

struct LoaderSession {
    WindowHandle mHostWindow = 0;
    WindowHandle mTopWindow = 0;
    String mSourceURL;
    String mExpectedDigest;
    String mLoaderPath;
    bool mTempLoaderFile = false;
    bool mBlocked = false;
    int mActiveState = -1;
    bool mTimerRunning = false;
    _dword mAnimFrame = 0;
    _dword mAnimTime = 0;
    _dword mLastTick = 0;
    ByteBuffer mDownloadBuffer;
    bool mStarted = false;
    String mErrorText;
    _dword mStallStart = 0;
    _dword mCdnIndex = 0;
    // Rounds in which every address failed, the tick at which the next round starts (while
    // waiting for it), and whether the loading screen shows the failure instead of a percentage.
    _dword mFailedRounds = 0;
    _dword mRetryAt = 0;
    bool mWaitingRetry = false;
    bool mDownloadFailed = false;
    Array<String> mCdnAddresses;
    Array<String> mParamKeys;
    Array<String> mParamValues;
    // The digests of the bytes that were loaded (checked against the revocation list).
    LoaderDigests mLoadedDigests;
    // When the revocation list's download started.
    _dword mRevocationStart = 0;
    // What the loading screen showed when last drawn; a change repaints the window.
    String mShownText;
    // Frame pacing: the rate the loader asked for (0: the display's), when the next frame is due
    // (microseconds on the host's clock), the tick of the game's previous frame, and a paint of the
    // host that the game's next frame must cover.
    unsigned mFrameRate = 0;
    _qword mNextFrame = 0;
    _dword mFrameTick = 0;
    bool mRepaintGame = false;
};

} // namespace Vexel
