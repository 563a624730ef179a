#include "launcher/update/self_update.h"

#include "common/digest.h"
#include "common/log.h"
#include "common/log_url.h"
#include "common/string_encoding.h"
#include "download/web_job.h"
#include "launcher/core/download_slot.h"
#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_core.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/core/launcher_state.h"
#include "launcher/install/install_files.h"
#include "launcher/startup/log_route.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "trust/downloaded_program.h"
#include "ui/skin/frame_window.h"
#include "ui/window_system/message_loop.h"

namespace Vexel {

namespace {

constexpr int _PROGRESS_BAR = 0;
constexpr float _PROGRESS_DONE = 0.9f;
constexpr float _PROGRESS_STARTED = 0.1f;
// The remote digest is read as at most this many UTF-16 units.
constexpr _dword _MAX_DIGEST_TEXT = 1024;
// Between two attempts of the hand-over, at most this long is spent waiting for a message.
constexpr _dword _ATTEMPT_WAIT = 20;
// What this process runs, whether it was started from a file or from checked bytes in memory.
constexpr const char16_t* _OWN_IMAGE = u"/proc/self/exe";

FrameWindow* ProgressWindow(const LauncherState& state)
{
    FrameWindow* frame = state.mFrames[_FRAME_PROGRESS];
    return frame != _null && frame->mWindow != 0 ? frame : _null;
}

void SetProgressBar(const LauncherState& state, float value)
{
    if (FrameWindow* frame = ProgressWindow(state)) {
        frame->SetProgress(_PROGRESS_BAR, value);
        frame->mWindows->Update(frame->mWindow);
    }
}

// One synchronous GET with the hand-over's time limit; the body only when it came whole.
void FetchNow(StringPtr url, ByteBuffer& buffer)
{
    std::atomic<float> progress{0.0f};
    StartWebDownload(url, &buffer, _HANDOVER_TIME_LIMIT, 0, -1, _null, u"", &progress);
    if (progress.load() < 1.0f)
        buffer.Clear();
}

String RemoteDigest(StringPtr url)
{
    ByteBuffer buffer;
    FetchNow(url, buffer);
    std::string bytes(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
    char16_t text[_MAX_DIGEST_TEXT + 1] = {};
    _dword length = 0;
    StringEncoding::AnsiToUnicode(text, _MAX_DIGEST_TEXT + 1, bytes.c_str(), -1, &length);
    return String(text);
}

String ProgramDigest(StringPtr path)
{
    return DigestText(FileDigest(path));
}

void SendChannelReport(StringPtr url)
{
    if (url.IsEmpty())
        return;
    TraceLog(u"[MC] Report to url %ls", LogURL(url).Text());
    DownloadSlot& slot = SharedDownloadSlot();
    FetchNow(url, slot.mBuffer);
    slot.mProgress.store(0.0f);
    slot.mBuffer.Clear();
}

bool FollowDownload(LauncherContext& context)
{
    DownloadSlot& slot = SharedDownloadSlot();
    SetProgressBar(context.mState, slot.mProgress.load() * _PROGRESS_DONE);
    return !PollSlot(slot, context.mWindows.Now());
}

// Between two attempts: one pending message is handled, or a short wait for one. A quit message
// is held back until the attempts are over.
void PumpOneMessage(IWindowSystem& windows, bool& quit)
{
    WindowMessage message;
    if (quit || !windows.PeekMessage(message)) {
        windows.Wait(_ATTEMPT_WAIT);
        return;
    }
    if (message.mMessage == _MSG_QUIT)
        quit = true;
    else
        windows.Dispatch(message);
}

// Repeats the attempt, pumping between tries, until it succeeds or the time limit is over.
template <typename Attempt>
bool RetryForHandOver(IWindowSystem& windows, Attempt attempt)
{
    _dword start = windows.Now();
    bool quit = false;
    bool done = false;
    for (;;) {
        done = attempt();
        if (done || windows.Now() - start > _dword(_HANDOVER_TIME_LIMIT))
            break;
        PumpOneMessage(windows, quit);
    }
    if (quit)
        windows.PostQuit(0);
    return done;
}

bool StartSuccessor(LauncherCore& core, StringPtr command, StringPtr program, const ByteBuffer* checkedBytes = _null)
{
    if (checkedBytes != _null ? RunProgramBytes(*checkedBytes, command) : StartProcess(command, u"")) {
        core.mExitState = ExitState::_HANDOVER;
        return true;
    }
    TraceLog(u"[MC] Cannot start %ls", program.Text());
    return false;
}

} // namespace

String NewProgramFile(const LauncherState& state, StringPtr remoteDigest)
{
    const String& appName = state.mAppName;
    return DefaultInstallDir(state) + u"/" + appName + u"[" + remoteDigest + u"].exe";
}

String CopyCommand(StringPtr newFile, StringPtr passArgs, StringPtr oldPath)
{
    String command = String(u"\"") + newFile + u"\"";
    if (!passArgs.IsEmpty())
        command += String(u" ") + passArgs;
    return command + u" /copy " + oldPath;
}

String DeleteCommand(StringPtr oldPath, StringPtr passArgs, StringPtr newFile)
{
    return String(u"\"") + oldPath + u"\" " + passArgs + u" /delete " + newFile;
}

void CheckForUpdate(LauncherContext& context)
{
    LauncherState& state = context.mState;
    LauncherCore& core = context.mCore;
    FrameWindow* progress = ProgressWindow(state);
    if (progress == _null)
        return;
    SendChannelReport(state.mChannelURL);
    if (McConfigHas(u"noautoupgrade")) {
        TraceLog(u"[MC] Upgrade disabled by local config");
        SetProgressBar(state, _PROGRESS_DONE);
        return;
    }
    String remote;
    if (!state.mMcDigestURL.IsEmpty()) {
        TraceLog(u"[MC] Start download mc md5 from %ls", LogURL(state.mMcDigestURL).Text());
        remote = RemoteDigest(state.mMcDigestURL);
    }
    // The digest becomes part of a file name: only digest text is taken.
    if (!IsDigestText(remote)) {
        TraceLog(u"[MC] Get mc md5 fail %ls", remote.Text());
        SetProgressBar(state, _PROGRESS_DONE);
        return;
    }
    String program = GetModulePath();
    String local = ProgramDigest(program);
    TraceLog(u"[MC] Local mc md5 %ls, remote mc md5 %ls", local.Text(), remote.Text());
    if (local == remote) {
        SetProgressBar(state, _PROGRESS_DONE);
        return;
    }
    SetProgressBar(state, _PROGRESS_STARTED);
    String newFile = NewProgramFile(state, remote);
    TraceLog(u"[MC] Start download mc from %ls", LogURL(state.mMcURL).Text());
    DownloadSlot& slot = SharedDownloadSlot();
    StartSlot(slot, state.mMcURL, _SLOT_NEW_PROGRAM, newFile);
    RunMessageLoop(context.mWindows, progress->mWindow, [&context](_dword) { return FollowDownload(context); }, true);
    // A stalled download or one the user closed does not go on behind our back.
    ResetSlot(slot);
    slot.mTargetFile.Clear();
    if (core.mExitState == ExitState::_HANDOVER) {
        SetProgressBar(state, _PROGRESS_DONE);
        DeleteFileForced(newFile);
        return;
    }
    String received = ProgramDigest(newFile);
    if (received != remote) {
        TraceLog(u"[MC] MC download fail, md5 %ls mismatch %ls", received.Text(), remote.Text());
        DeleteFileForced(newFile);
    } else {
        // The successor runs from the bytes that were checked, not from the file, which anyone
        // writing to this folder could swap in the meantime.
        ByteBuffer checked;
        if (AdmitDownloadedProgram(newFile, TrustPurpose::_UPDATE, checked)
            && !StartSuccessor(core, CopyCommand(newFile, state.mPassArgs, program), newFile, &checked))
            DeleteFileForced(newFile);
    }
    SetProgressBar(state, _PROGRESS_DONE);
}

void CopyOverOld(LauncherContext& context, StringPtr path)
{
    String program = GetModulePath();
    // This program's own image, not the file it was started from: that file may have changed
    // since it was checked.
    if (FilesEqual(_OWN_IMAGE, path))
        return;
    // The copy is written beside the old program and renamed over it, keeping this program's
    // mode: the old program stays whole until the new one is complete.
    if (!RetryForHandOver(context.mWindows, [&] { return CopyFileTo(_OWN_IMAGE, path); })) {
        TraceLog(u"[MC] Cannot copy %ls over %ls", program.Text(), path.Text());
        return;
    }
    StartSuccessor(context.mCore, DeleteCommand(path, context.mState.mPassArgs, program), path);
}

void DeleteCopy(LauncherContext& context, StringPtr path)
{
    if (path.IsEmpty())
        return;
    String file(path);
    bool gone = RetryForHandOver(context.mWindows, [&] {
        DeleteFileForced(file);
        return !FileExists(file);
    });
    if (!gone)
        TraceLog(u"[MC] Cannot delete %ls", file.Text());
}

void StopDownloadSlot()
{
    ResetSlot(SharedDownloadSlot());
}

} // namespace Vexel
