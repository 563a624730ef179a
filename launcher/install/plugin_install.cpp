// The engine's browser plug-ins, their installer and the game hall. On this system the plug-in
// files go under $XDG_DATA_HOME/Vexel and the registrations into the per-user key store
// (platform/key_store.h); README.md tells operators what their installers write there. Nothing
// needs root: installers run as the player, from the bytes that passed the trust check, and their
// exit status says whether the plug-in was installed.
#include "common/log.h"
#include "common/log_url.h"
#include "common/packing.h"
#include "launcher/core/download_slot.h"
#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/core/launcher_state.h"
#include "platform/file.h"
#include "platform/key_store.h"
#include "platform/module_resource.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "trust/downloaded_program.h"
#include "ui/skin/frame_window.h"
#include "ui/window_system/message_loop.h"

#include <algorithm>

// The vendor named in the browser plug-in's registration: build settings.
#ifndef VEXEL_PLUGIN_VENDOR_DOMAIN
#define VEXEL_PLUGIN_VENDOR_DOMAIN u"vexel3d.example"
#endif
#ifndef VEXEL_PLUGIN_VENDOR_NAME
#define VEXEL_PLUGIN_VENDOR_NAME u"Vexel"
#endif

namespace Vexel {

namespace {

constexpr const char16_t* _INSTALLER_FILE = u"vexelsetup.exe";
constexpr const char16_t* _HALL_FILE = u"hall.exe";

struct PluginKind {
    const char16_t* mResource;
    const char16_t* mFile;
};

constexpr PluginKind _ACTIVEX = {u"VEXELGAMEOCX", u"/Vexel/vexelgame.ocx"};
constexpr PluginKind _NPAPI = {u"VEXELGAMENPR", u"/Vexel/npvexelgame.dll"};

constexpr const char16_t* _ACTIVEX_KEYS[] = {
    u"CLSID\\{B2E8D85E-C0C5-48DF-8DBC-1359B339AE32}\\InprocServer32",
    u"CLSID\\{7F2F0427-C756-4B4A-A14D-27C2CCEEF130}\\InprocServer32",
    u"TypeLib\\{32B34856-4FE5-44C6-888B-3C111AB18606}\\1.0",
};

// The hall installer's checked bytes, from its download until it is started.
ByteBuffer sHallBytes;
// The running installer, while RunPluginSetup waits for it.
int sInstaller = -1;
int sInstallerExit = -1;

String PluginPath(const PluginKind& kind)
{
    return GetLocalDataDirectory() + kind.mFile;
}

// The plug-in's unpacked bytes from the program's resources; false when the build has none.
bool LoadPluginResource(const PluginKind& kind, ByteBuffer& bytes)
{
    if (!LoadModuleResource(_null, kind.mResource, bytes))
        return false;
    if (UnpackBuffer(bytes))
        return true;
    TraceLog(u"[MC] The resource %ls cannot be unpacked", kind.mResource);
    bytes.Clear();
    return false;
}

// The installed file is there and, when the build carries the plug-in, the same.
bool PluginFilePresent(const PluginKind& kind, bool& nothingToCompare)
{
    ByteBuffer expected;
    nothingToCompare = false;
    if (!LoadPluginResource(kind, expected) && !FileExists(_INSTALLER_FILE)) {
        nothingToCompare = true;
        return true;
    }
    ByteBuffer installed;
    if (!ReadFileToBuffer(installed, PluginPath(kind)) || installed.Size() == 0)
        return false;
    return expected.Size() == 0
        || (expected.Size() == installed.Size() && std::equal(expected.Data(), expected.Data() + expected.Size(), installed.Data()));
}

// Writes the plug-in from the resources; false when the build has none or it cannot be written.
bool WritePlugin(const PluginKind& kind)
{
    ByteBuffer bytes;
    if (!LoadPluginResource(kind, bytes))
        return false;
    String path = PluginPath(kind);
    if (WriteBufferToFile(bytes.Data(), bytes.Size(), path))
        return true;
    TraceLog(u"[MC] Cannot write the plug-in %ls", path.Text());
    return false;
}

String NpapiKey()
{
    return String(u"SOFTWARE\\MozillaPlugins\\@") + VEXEL_PLUGIN_VENDOR_DOMAIN + u"/VexelGame,version=1.0.0.1";
}

} // namespace

bool ActiveXPluginPresent()
{
    bool nothingToCompare = false;
    if (!PluginFilePresent(_ACTIVEX, nothingToCompare))
        return false;
    if (nothingToCompare)
        return true;
    for (const char16_t* key : _ACTIVEX_KEYS)
        if (!KeyExists(KeyRoot::_CLASSES_ROOT, key))
            return false;
    return true;
}

bool NpapiPluginPresent()
{
    bool nothingToCompare = false;
    if (!PluginFilePresent(_NPAPI, nothingToCompare))
        return false;
    return nothingToCompare || KeyExists(KeyRoot::_CURRENT_USER, NpapiKey());
}

// The control's registration is the three class keys of the presence check, in the per-user
// store's class root, each naming the file: what an installer writes there too.
void InstallActiveXPlugin()
{
    if (!WritePlugin(_ACTIVEX))
        return;
    bool registered = true;
    for (const char16_t* key : _ACTIVEX_KEYS)
        registered = SetKeyValue(KeyRoot::_CLASSES_ROOT, key, u"", PluginPath(_ACTIVEX)) && registered;
    if (!registered)
        TraceLog(u"[MC] Cannot register the plug-in %ls", PluginPath(_ACTIVEX).Text());
}

void InstallNpapiPlugin()
{
    if (!WritePlugin(_NPAPI))
        return;
    String key = NpapiKey();
    const struct {
        const char16_t* mName;
        String mValue;
    } values[] = {
        {u"Description", u"Vexel Game 1.0.0.1"}, {u"ProductName", u"Vexel Game"}, {u"Version", u"1.0.0.1"},
        {u"Vendor", VEXEL_PLUGIN_VENDOR_NAME},          {u"Path", PluginPath(_NPAPI)},
    };
    bool registered = true;
    for (const auto& value : values)
        registered = SetKeyValue(KeyRoot::_CURRENT_USER, key, value.mName, value.mValue) && registered;
    registered = CreateKey(KeyRoot::_CURRENT_USER, key + u"\\MimeTypes\\application/vexel-npruntime-vexel3d-plugin")
              && registered;
    if (!registered)
        TraceLog(u"[MC] Cannot register the plug-in %ls", key.Text());
}

void StartInstallerDownload(LauncherContext& context)
{
    const String& url = context.mState.mPluginURL;
    if (!url.IsEmpty())
        StartSlot(SharedDownloadSlot(), url, _SLOT_PLUGIN_INSTALLER, _INSTALLER_FILE);
}

namespace {

bool InstallerRunning(_dword)
{
    return !ProgramEnded(sInstaller, false, sInstallerExit);
}

// Runs the checked program and waits for it with the windows kept alive; true for exit status 0.
bool RunInstaller(LauncherContext& context, const ByteBuffer& bytes, StringPtr commandLine)
{
    sInstaller = StartProgramBytes(bytes, commandLine);
    if (sInstaller < 0)
        return false;
    sInstallerExit = -1;
    IWindowSystem& windows = context.mWindows;
    FrameWindow* offer = context.mState.mFrames[_FRAME_PLUGIN];
    bool quit = RunMessageLoop(windows, offer != _null ? offer->mWindow : 0, InstallerRunning, true);
    // A quit asked for meanwhile waits for the installer and is kept for the loop after this one.
    if (quit) {
        ProgramEnded(sInstaller, true, sInstallerExit);
        windows.PostQuit(0);
    }
    sInstaller = -1;
    if (sInstallerExit == 0)
        return true;
    TraceLog(u"[MC] The plug-in installer ended with %d: nothing was installed", sInstallerExit);
    return false;
}

} // namespace

bool RunPluginSetup(LauncherContext& context)
{
    ByteBuffer bytes;
    if (context.mState.mPluginURL.IsEmpty()) {
        // This program installs the plug-ins from its resources, from its own image.
        String program = GetModulePath();
        return ReadFileToBuffer(bytes, u"/proc/self/exe")
            && RunInstaller(context, bytes, String(u"\"") + program + u"\" /regserver");
    }
    return AdmitDownloadedProgram(_INSTALLER_FILE, TrustPurpose::_INSTALLER, bytes)
        && RunInstaller(context, bytes, String(u"\"") + CurrentDirectory() + u"/" + _INSTALLER_FILE + u"\" -s");
}

void StartHallDownload(LauncherContext& context)
{
    DownloadSlot& slot = HallDownloadSlot();
    DeleteFileForced(_HALL_FILE);
    const String& url = context.mState.mHallURL;
    TraceLog(u"[MC] Start download hall from %ls", LogURL(url).Text());
    StartSlot(slot, url, _SLOT_NONE, _HALL_FILE);
}

bool PollHallDownload()
{
    DownloadSlot& slot = HallDownloadSlot();
    if (slot.mDownload == _null || slot.mProgress.load() < 1.0f)
        return false;
    StopSlotDownload(slot);
    if (slot.mTargetFile.IsEmpty())
        return true;
    String target = slot.mTargetFile;
    return SaveSlotFile(slot) && AdmitDownloadedProgram(target, TrustPurpose::_INSTALLER, sHallBytes);
}

bool StartHall(StringPtr arguments)
{
    if (sHallBytes.Size() == 0)
        return false;
    bool started = RunProgramBytes(sHallBytes, String(u"\"") + CurrentDirectory() + u"/" + _HALL_FILE + u"\" " + arguments);
    sHallBytes.Clear();
    return started;
}

} // namespace Vexel
