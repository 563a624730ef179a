/*
 * Runs a downloaded game module inside the launcher's window, from choosing its folder to taking
 * it out again. The source and the data directory are set first; Initialise then finds a matching
 * file or starts the download, and repeated Step calls run game frames or draw the loading screen.
 * Messages pass both ways between window and game, with mGameSending keeping one from going round
 * in a circle. The free functions at the end offer the same operations through the launcher's
 * context.
 */
#include "launcher/loader/loader_host.h"

#include "common/log.h"
#include "common/string_formatter.h"
#include "common/text_buffer.h"
#include "common/variable.h"
#include "download/worker_thread.h"
#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/core/launcher_messages.h"
#include "platform/file.h"
#include "platform/system_info.h"

#include <vector>

namespace Vexel {

namespace {

constexpr _qword _BYTES_PER_MIB = 1048576;
constexpr std::uintptr_t _ACTIVE = 1;
constexpr std::uintptr_t _INACTIVE = 0;
// While the game lacks the focus the step leaves the processor to other programs.
constexpr _dword _INACTIVE_SLEEP = 10;
constexpr _dword _MINIMISED_SLEEP = 100;

// "<base>/vexel/<name>": where a game's data goes on a volume.
String GameDirectory(StringPtr base, StringPtr name)
{
    return StringFormatter::Format(u"%ls/vexel/%ls", base.Text(), name.Text());
}

// install.inf holds UTF-16LE code units without byte-order mark or terminator.
bool WriteDirectoryRecord(StringPtr path, StringPtr directory)
{
    std::vector<_byte> bytes;
    for (_dword i = 0; i < directory.Length(); i++) {
        bytes.push_back(_byte(directory[i] & 0xFF));
        bytes.push_back(_byte(directory[i] >> 8));
    }
    return CreateDirectories(StringFormatter::GetDirectory(path, true))
        && WriteBufferToFile(bytes.data(), _dword(bytes.size()), path);
}

} // namespace

// Only a pointer to windows is kept, so it must outlive the host: the destructor still uses it
// through Reset.
LoaderHost::LoaderHost(IWindowSystem& windows) : mSettings(LoaderSettings::BuiltIn()), mWindows(&windows)
{
    mLastTick = mWindows->Now();
}

LoaderHost::~LoaderHost()
{
    Reset();
}

void LoaderHost::SetLoaderSource(StringPtr url, StringPtr digest)
{
    mSourceURL = url;
    mSourceURL.Trim(u"\t");
    mExpectedDigest = digest;
}

// The order of choice is the current directory when asked for or without a name, the recorded
// directory while it exists, the first volume with room, and last the profile's. Enters the chosen
// directory and sets mLoaderPath, without which Initialise stops early.
void LoaderHost::ChooseDataDirectory(StringPtr name, int sizeMiB, bool useCurrent)
{
    String directory;
    if (name.IsEmpty() || useCurrent) {
        directory = CurrentDirectory();
    } else {
        String game = StringFormatter::GetFileName(name, true);
        String profileForm = GameDirectory(GetLocalDataDirectory(), game);
        String infFile = profileForm + u"/install.inf";
        TextBuffer text;
        String recorded;
        if (ReadFileToBuffer(text, infFile) && text.ReadRest(recorded) && !recorded.IsEmpty() && DirectoryExists(recorded)) {
            directory = recorded;
        } else {
            // The first volume (the profile's) keeps the profile form; later ones hold "<mount>/vexel/<name>".
            Array<String> volumes = ListDataVolumes();
            for (_dword i = 0; i < volumes.Length() && directory.IsEmpty(); i++) {
                String candidate = i == 0 ? profileForm : GameDirectory(volumes[i], game);
                // The free space in whole MiB must exceed sizeMiB: 2500000 free bytes count as 2,
                // enough for a size of 1 but not of 2. A negative size skips the test.
                if (sizeMiB < 0 || GetFreeSpace(candidate) / _BYTES_PER_MIB > _qword(sizeMiB))
                    directory = candidate;
            }
            if (directory.IsEmpty())
                directory = profileForm;
            // The record stays under the profile whichever volume was chosen, since that is where
            // the next start looks.
            if (!WriteDirectoryRecord(infFile, directory))
                TraceLog(u"[MC] Cannot write %ls", infFile.Text());
        }
    }
    EnterDirectory(directory);
    // The loader path follows the directory really entered, which can differ from the one asked
    // for, for example through a symbolic link or when entering failed.
    String current = CurrentDirectory();
    if (!current.IsEmpty() && current.Compare(directory) != 0)
        directory = current;
    mLoaderPath = directory + u"/" + _LOADER_FILE_NAME;
}

// Text of the form name=value overrides key: "a=b=c" gives the name a and the value b=c. The two
// arrays grow together, so one index fits both, and a repeated name is appended, not replaced.
void LoaderHost::AddLoaderParameter(StringPtr key, StringPtr text)
{
    String name = key;
    String value = text;
    int equals = text.IndexOf(u'=');
    if (equals >= 0) {
        name = String(text.Text(), equals);
        value = String(text + (equals + 1));
    }
    mParamKeys.Append(name);
    mParamValues.Append(value);
    // A later cdnip replaces the whole list: "A|B" leaves the two addresses that mCdnIndex 1 and 2
    // stand for.
    if (name == u"cdnip") {
        mCdnAddresses.Clear();
        StringFormatter::Split(value, mCdnAddresses, u"|", u" \t");
    }
}

// True when a loader file is at hand for VerifyAndLoad; false when it has yet to be downloaded or
// no path was chosen.
bool LoaderHost::Initialise(WindowHandle hostWindow)
{
    mHostWindow = hostWindow;
    mTopWindow = hostWindow;
    // Climbs to the outermost window, whose placement tells Step whether the launcher is
    // minimised.
    for (WindowHandle parent = mWindows->Parent(hostWindow); parent != 0; parent = mWindows->Parent(parent))
        mTopWindow = parent;
    mWindows->Send(hostWindow, _MSG_INVOKE, reinterpret_cast<std::uintptr_t>(u"pluginok"), 0);
    OpenLoadingScreen();
    mTimerRunning = mWindows->SetTimer(hostWindow, _TICK_TIMER_ID, _TICK_INTERVAL);
    if (mLoaderPath.IsEmpty())
        return false;
    if (mSourceURL.StartsWith(u"local:\\\\", true) || mSourceURL.StartsWith(u"local://", true)) {
        // Both prefixes are 8 characters long; what follows is taken as the path. If no such file
        // exists, the checks below go on with mLoaderPath.
        String path(mSourceURL.Text() + 8);
        if (FileExists(path)) {
            mProgress = 1.0f;
            mLoaderPath = path;
            return true;
        }
    }
    // Done before the digest test, because the expected digest belongs to the unpacked bytes.
    if (IsCompressedFile(mLoaderPath) && !DecompressFileInPlace(mLoaderPath))
        TraceLog(u"[MC] Cannot unpack %ls", mLoaderPath.Text());
    if (FileExists(mLoaderPath) && DigestText(FileDigest(mLoaderPath)).IsEqual(mExpectedDigest)) {
        mProgress = 1.0f;
        return true;
    }
    StartDownload();
    return false;
}

void LoaderHost::SetActive(int state)
{
    if (mActiveState == state)
        return;
    mActiveState = state;
    ForwardMessage(WindowMessage{mHostWindow, _MSG_ACTIVATE, state == 1 ? _ACTIVE : _INACTIVE, 0});
}

// Widens the 32-bit millisecond clock to a count that does not wrap with it: from 0xFFFFFFF0 to
// 0x10 the unsigned difference is 32. The result is in microseconds. Calls must come more often
// than the clock wraps, about every 49 days.
_qword LoaderHost::Clock()
{
    _dword now = mWindows->Now();
    mClockMilliseconds += _dword(now - mClockLast);
    mClockLast = now;
    return mClockMilliseconds * 1000;
}

unsigned LoaderHost::FrameRate() const
{
    if (mFrameRate != 0)
        return mFrameRate;
    unsigned display = mWindows->RefreshRate(mHostWindow);
    return display != 0 ? display : _DEFAULT_REFRESH_RATE;
}

// A true answer also moves mNextFrame on, so ask once per frame. At 60 frames a second the
// interval is 16666: a frame due at 100000 and asked for at 105000 puts the next at 116666, which
// keeps the rhythm; asked for at 150000 it puts it at 166666.
bool LoaderHost::FrameDue()
{
    _qword now = Clock();
    if (now < mNextFrame)
        return false;
    _qword interval = 1000000 / FrameRate();
    // A frame late by more than a whole interval (a pause, a slow frame) restarts the count from
    // now instead of catching up in a burst.
    mNextFrame = now - mNextFrame > interval ? now + interval : mNextFrame + interval;
    return true;
}

// In milliseconds, rounded up so that a caller waiting this long does not wake before the frame is
// due: 16666 microseconds give 17.
_dword LoaderHost::UntilNextStep()
{
    if (mUpdate == _null || mBlocked)
        return _LOADING_STEP_WAIT;
    _qword now = Clock();
    return now >= mNextFrame ? 0 : _dword((mNextFrame - now + 999) / 1000);
}

void LoaderHost::Step()
{
    _dword now = mWindows->Now();
    _dword elapsed = now - mLastTick;
    mLastTick = now;
    if (mUpdate != _null && !mBlocked) {
        WindowHandle focus = mWindows->FocusedWindow();
        bool ancestor = false;
        // While an ancestor holds the focus, neither branch below runs: the game keeps its last
        // active state and the step does not sleep. A focus of 0 matches no parent, so the game
        // then counts as inactive.
        for (WindowHandle parent = mWindows->Parent(mHostWindow); parent != 0 && !ancestor; parent = mWindows->Parent(parent))
            ancestor = parent == focus;
        if (focus != 0 && focus == mHostWindow) {
            SetActive(1);
        } else if (!ancestor) {
            SetActive(0);
            mWindows->Wait(mWindows->Placement(mTopWindow) == WindowPlacement::_MINIMISED ? _MINIMISED_SLEEP : _INACTIVE_SLEEP);
        }
        // The game advances by the time since its own previous frame, once per frame.
        if (FrameDue()) {
            // The clock is read again because the wait above may have taken time. mFrameTick moves
            // only on due frames, so the time of skipped steps still reaches the game.
            _dword frameNow = mWindows->Now();
            _dword gameElapsed = frameNow - mFrameTick;
            mFrameTick = frameNow;
            VexelWindow window = VexelWindow(mWindows->NativeId(mHostWindow));
            bool ready = mUpdate(window, gameElapsed) != 0;
            if (ready && !mStarted) {
                // The first ready frame ends the loading phase: the timer stops, and from here on
                // Step returns before the loading screen unless the loader is blocked.
                mWindows->KillTimer(mHostWindow, _TICK_TIMER_ID);
                mTimerRunning = false;
                mStarted = true;
            }
            // A paused game still covers what the window system painted over its window.
            if (mRender != _null && (ready || (mStarted && mRepaintGame))) {
                mRepaintGame = false;
                mRender(window);
            }
        }
    }
    // Comes after the frame because a revocation unloads the module; mBlocked is then set, and the
    // loading screen is drawn in this same step.
    CheckRevocation();
    if (mStarted && !mBlocked)
        return;
    DrawLoadingScreen(elapsed);
}

std::intptr_t LoaderHost::ForwardMessage(const WindowMessage& message)
{
    if (!mStarted || mMessage == _null || mBlocked)
        return 0;
    // What the game sends and the launcher does not handle would come straight back to it.
    for (_dword sending : mGameSending)
        if (sending == message.mMessage)
            return 0;
    return mMessage(VexelWindow(mWindows->NativeId(mHostWindow)), message.mMessage, message.mWParam, message.mLParam);
}

std::intptr_t LoaderHost::SendFromGame(unsigned message, std::uintptr_t wparam, std::intptr_t lparam)
{
    // A refused call returns 0, which the game cannot tell from a real answer of 0; only the log
    // shows the difference.
    if (mModule == _null || mBlocked || mDeleting || std::this_thread::get_id() != mLoaderThread
        || !mWindows->IsWindow(mHostWindow)) {
        TraceLog(u"[MC] Message %u from the game refused", message);
        return 0;
    }
    // The game's arguments of a page command become the launcher's own.
    InvokeArguments arguments;
    if (message == _MSG_INVOKE && lparam != 0) {
        const auto* given = reinterpret_cast<const VexelArguments*>(lparam);
        for (unsigned i = 0; i < given->count && given->items != _null; i++) {
            const VexelArgument& item = given->items[i];
            Variable value(u"", item.text != _null ? Variable::_TYPE_TEXT : Variable::_TYPE_INT64);
            if (item.text != _null)
                value.SetText(item.text);
            else
                value.SetInteger(item.number);
            arguments.Append(value);
        }
        // Points at a local object that ends with this function, so the receiver must not keep the
        // pointer.
        lparam = reinterpret_cast<std::intptr_t>(&arguments);
    }
    // Works as a stack of the sends in progress: a nested send adds its own number, while the
    // outer one stays barred in ForwardMessage until its answer is back.
    mGameSending.Append(message);
    std::intptr_t answer = mWindows->Send(mHostWindow, message, wparam, lparam);
    mGameSending.RemoveAt(mGameSending.Length() - 1);
    return answer;
}

// The order matters: the module is unloaded before its temporary file is deleted, and the worker
// is stopped before the connection it uses is freed.
void LoaderHost::Reset()
{
    Unload();
    ReleaseScreen();
    StopDownload();
    if (mConnection != _null) {
        FreeWebHandle(mConnection);
        mConnection = _null;
    }
    if (mTimerRunning && mWindows->IsWindow(mHostWindow))
        mWindows->KillTimer(mHostWindow, _TICK_TIMER_ID);
    if (mTempLoaderFile && !DeleteFileForced(mLoaderPath))
        TraceLog(u"[MC] Cannot delete %ls", mLoaderPath.Text());
    // Assigns the base part only, so mSettings and mWindows stay as they are. The values below are
    // set one by one.
    static_cast<LoaderSession&>(*this) = LoaderSession();
    mRevocationProgress = 0.0f;
    mProgress = 0.0f;
    mLastTick = mWindows->Now();
    mDownloadStatus = 0;
}

// Claims only paint messages. For a running game it just leaves a flag that the next due frame in
// Step picks up; otherwise wParam carries the target the loading screen is painted on.
bool LoaderHost::OnMessage(const WindowMessage& message, std::intptr_t& result)
{
    if (message.mMessage != _MSG_PAINT)
        return false;
    result = 0;
    if (mStarted && !mBlocked) {
        // The game draws over its own connection, after this paint is on the screen.
        mRepaintGame = true;
        return true;
    }
    int width = 0, height = 0;
    mWindows->GetClientSize(message.mWindow, width, height);
    PaintLoadingScreen(reinterpret_cast<void*>(message.mWParam), width, height);
    ShowLoadingScreen();
    return true;
}

// The launcher's loader duties.

void SetLoaderSource(LauncherContext& context, StringPtr url, StringPtr digest)
{
    context.mLoader.SetLoaderSource(url, digest);
}

void ChooseDataDirectory(LauncherContext& context, StringPtr name, int sizeMiB, bool useCurrentPath)
{
    context.mLoader.ChooseDataDirectory(name, sizeMiB, useCurrentPath);
}

void AddLoaderParameter(LauncherContext& context, StringPtr key, StringPtr text)
{
    context.mLoader.AddLoaderParameter(key, text);
}

// VerifyAndLoad runs only when the file is already at hand. After a download has been started the
// result is false, and loading goes on through PollLoaderDownload and then VerifyAndLoadLoader.
bool InitialiseLoader(LauncherContext& context, WindowHandle hostWindow)
{
    LoaderHost& host = context.mLoader;
    return host.Initialise(hostWindow) && host.VerifyAndLoad();
}

bool PollLoaderDownload(LauncherContext& context)
{
    return context.mLoader.PollDownload();
}

bool VerifyAndLoadLoader(LauncherContext& context)
{
    return context.mLoader.VerifyAndLoad();
}

bool LoaderLoaded(LauncherContext& context)
{
    return context.mLoader.IsLoaded();
}

void LoaderStep(LauncherContext& context)
{
    context.mLoader.Step();
}

_dword UntilLoaderStep(LauncherContext& context)
{
    return context.mLoader.UntilNextStep();
}

std::intptr_t ForwardToLoader(LauncherContext& context, const WindowMessage& message)
{
    return context.mLoader.ForwardMessage(message);
}

// Does more than unload the module: Reset also ends the download, the connection and the timer.
void UnloadLoader(LauncherContext& context)
{
    context.mLoader.Reset();
}

IWindowProcedure* LoaderHostProcedure(LauncherContext& context)
{
    return &context.mLoader;
}

} // namespace Vexel
