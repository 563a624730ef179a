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
#include "download/http_transfer.h"
#include "launcher/loader/loader_session.h"
#include "sdk/vexel_loader.h"
#include "trust/loader_revocation.h"
#include "trust/loader_settings.h"
#include "ui/window_system/window_system.h"

#include <atomic>
#include <memory>
#include <string>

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
// The loading screen's tick timer (id 1, every 100 ms) keeps it repainting until the game draws.
inline constexpr _dword _TICK_TIMER_ID = 1;
inline constexpr _dword _TICK_INTERVAL = 100;
// A revocation list that has not come in this long is given up; the last good one holds.
inline constexpr _dword _REVOCATION_TIME_LIMIT = 10000;

// Where a download attempt goes: the address to request and, for HTTPS, the address to connect to
// while the request keeps the URL's host (empty: the URL's own host).
struct LoaderRequest {
    String mURL;
    String mConnectAddress;
};

// The host part of a URL: the first piece between "/" (blanks and tabs trimmed) that does not
// start with "http", cut at its first ":".
String LoaderURLHost(StringPtr url);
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
    std::intptr_t ForwardMessage(const WindowMessage& message);
    void Unload();
    void Reset();

    bool IsLoaded() const { return mModule != _null; }
    // Paints the loading screen of the current state into cr (width x height pixels).
    void PaintLoadingScreen(void* cairoContext, int width, int height);
    // The game host window's messages: the loading screen on paint.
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
    std::unique_ptr<LoadingScreen, LoadingScreenRelease> mScreen;
    std::atomic<float> mProgress{0.0f};
    WorkerThread* mDownload = _null;
    WebHandle mConnection = _null;
    // Where the last good revocation list is kept; empty: $XDG_DATA_HOME/vexel/revoked-loaders.lst.
    String mRevocationFile;

private:
    void StartDownload();
    void StopDownload();
    void NextAddress();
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
    bool Refuse(StringPtr text);

    IWindowSystem* mWindows;
};

} // namespace Vexel
