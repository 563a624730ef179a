// The game loader host: gets the game loader module (vexel3d.lod) onto the disk (a local file, or a
// download checked against its digest, with alternative CDN addresses), checks that it is genuine,
// loads it, drives it through its entry points inside the game host window, forwards window
// messages to it, paints the loading screen while nothing else is shown, and unloads it.
//
// The files of the host share this header and loader_session.h (its per-session state):
// loader_host.cpp (sources, data directory, parameters, the step, messages, unload and reset),
// loader_download.cpp (the download, the CDN cycling and the revocation list), loader_module.cpp
// (the trust decision and loading) and loader_screen.cpp (the loading screen).
#pragma once

#include "common/array.h"
#include "common/string.h"
#include "common/url_host.h"
#include "download/http_transfer.h"
#include "launcher/loader/loader_session.h"
#include "sdk/vexel_loader.h"
#include "trust/loader_revocation.h"
#include "trust/loader_settings.h"
#include "ui/window_system/window_system.h"

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace Vexel {

class WorkerThread;
struct LoadingScreen;
struct LoadingScreenRelease {
    void operator()(LoadingScreen* screen) const;
};

// The loader's file name in the data directory.
inline constexpr const char16_t* _LOADER_FILE_NAME = u"vexel3d.lod";
// Appended to every loader address: the protocol version of this launcher.
inline constexpr const char16_t* _LOADER_VERSION_QUERY = u"?pv=10003";
// A download that gets no byte for this long moves on to the next address.
inline constexpr _dword _STALL_MILLISECONDS = 5000;
// Once every address has failed, each further round starts after a wait that grows (with jitter)
// from 2 s to a minute; after this many failed rounds the loading screen says why.
inline constexpr _dword _ROUNDS_BEFORE_MESSAGE = 3;
// The loading screen's tick timer (id 1, every 100 ms) keeps it repainting until the game draws.
inline constexpr _dword _TICK_TIMER_ID = 1;
inline constexpr _dword _TICK_INTERVAL = 100;
// A revocation list that has not come in this long is given up; the last good one holds.
inline constexpr _dword _REVOCATION_TIME_LIMIT = 10000;
// The frame rates a loader may ask for; 0 asks for the display's.
inline constexpr unsigned _MAX_FRAME_RATE = 1000;
// How long the loop may wait between steps while no game runs (the loading screen's animation
// changes every 83 ms, the download progress is polled).
inline constexpr _dword _LOADING_STEP_WAIT = 20;

// Where a download attempt goes: the address to request and, for HTTPS, the address to connect to
// while the request keeps the URL's host (empty: the URL's own host).
struct LoaderRequest {
    String mURL;
    String mConnectAddress;
};

// The request for attempt cdnIndex (0: the URL's own host; k: CDN address k): plain HTTP has every
// occurrence of the host replaced by the address, HTTPS keeps its URL and connects to the address.
LoaderRequest MakeLoaderRequest(StringPtr sourceURL, const Array<String>& cdnAddresses, _dword cdnIndex);

// The session's fields are the host's own (a base, so the host's files name them directly); Reset
// releases what the host owns and starts the next session from a default LoaderSession.
class LoaderHost : public IWindowProcedure, public LoaderSession {
public:
    explicit LoaderHost(IWindowSystem& windows);
    ~LoaderHost() override;
    LoaderHost(const LoaderHost&) = delete;
    LoaderHost& operator=(const LoaderHost&) = delete;

    void SetLoaderSource(StringPtr url, StringPtr digest);
    void ChooseDataDirectory(StringPtr name, int sizeMiB, bool useCurrent);
    void AddLoaderParameter(StringPtr key, StringPtr text);
    // True when the loader is ready to load; otherwise its download has started (when it has a source).
    bool Initialise(WindowHandle hostWindow);
    // True when the loader file was written.
    bool PollDownload();
    bool VerifyAndLoad();
    void Step();
    // Milliseconds the loop may wait for messages before the next step is due: the time to the
    // game's next frame while a game runs.
    _dword UntilNextStep();
    std::intptr_t ForwardMessage(const WindowMessage& message);
    // A message from the game (VexelHost.send), delivered to the game host window.
    std::intptr_t SendFromGame(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
    // The game's frame rate: what the loader asked for, else the display's.
    unsigned FrameRate() const;
    void Unload();
    void Reset();

    bool IsLoaded() const { return mModule != _null; }
    // Paints the loading screen of the current state into cr (width x height pixels).
    void PaintLoadingScreen(void* cairoContext, int width, int height);
    // The game host window's paint: the loading screen, or (once the game draws) the game's next
    // frame even when it is paused.
    bool OnMessage(const WindowMessage& message, std::intptr_t& result) override;

    LoaderSettings mSettings;

    // What the host owns beside the session (user-interface thread only, but the two progress
    // values, which the download workers write and Reset sets back to 0).
    std::atomic<float> mRevocationProgress{0.0f};
    void* mModule = _null;
    VexelCreateFunction mCreate = _null;
    VexelDeleteFunction mDelete = _null;
    VexelSetupFunction mSetup = _null;
    VexelUpdateFunction mUpdate = _null;
    VexelRenderFunction mRender = _null;
    VexelMessageFunction mMessage = _null;
    VexelProgressFunction mProgressEntry = _null;
    VexelConnectFunction mConnect = _null;
    std::unique_ptr<LoadingScreen, LoadingScreenRelease> mScreen;
    std::atomic<float> mProgress{0.0f};
    // The status of the loader download's last answer (see WebJob::mStatus).
    std::atomic<long> mDownloadStatus{0};
    WorkerThread* mDownload = _null;
    WebHandle mConnection = _null;
    // Where the last good revocation list is kept; empty: $XDG_DATA_HOME/vexel/revoked-loaders.lst.
    String mRevocationFile;

private:
    // The window system's tick (which wraps) as a running count of microseconds.
    _qword Clock();
    // True when the game's next frame is due; schedules the one after it.
    bool FrameDue();
    void StartDownload();
    void StopDownload();
    // The attempt failed for the reason given (in the player's words): the next address, or after
    // the last one a wait before the next round.
    void NextAddress(StringPtr reason);
    // Why the attempt that got no byte failed, from its answer's status.
    String StallReason() const;
    void StartRevocationDownload();
    void CheckRevocation();
    // Blocks the loaded loader when records name it; true when they do.
    bool ApplyRevocation(const Array<RevocationRecord>& records);
    // The records of the last good list on disk (empty when there is none or it fails its check).
    Array<RevocationRecord> StoredRevocations();
    String RevocationFile() const;
    void ApplyParameters();
    void SetActive(int state);
    // The animation and fonts of the loading screen.
    void OpenLoadingScreen();
    void ReleaseScreen();
    // Advances the animation and repaints the host window when what it shows changed.
    void DrawLoadingScreen(_dword elapsed);
    // Paints the loading screen straight into the host's native window, on every paint of the
    // host: the loader draws there over its own X connection, and what the toolkit paints for that
    // window in its frames does not reach the screen (it would stay black, or keep the game's last
    // picture).
    void ShowLoadingScreen();
    bool Refuse(StringPtr text, StringPtr reason);

    IWindowSystem* mWindows;
    // What the game was handed in _VexelConnect.
    VexelHost mHostInterface{};
    // The messages the game is sending now (innermost last): they are not handed back to it.
    Array<_dword> mGameSending;
    bool mDeleting = false;
    // The thread that loaded the game: the only one whose messages are taken.
    std::thread::id mLoaderThread;
    std::minstd_rand mRandom{std::random_device{}()};
    _qword mClockMilliseconds = 0;
    _dword mClockLast = 0;
};

} // namespace Vexel
