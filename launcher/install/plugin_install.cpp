// The engine's browser plug-ins, their installer and the game hall. On this system the plug-in
// files go under $XDG_DATA_HOME/Vexel and the registrations into the per-user key store.
#include "common/log.h"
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

// There is no component registration here: the file is all an installed control needs.
void InstallActiveXPlugin()
{
    WritePlugin(_ACTIVEX);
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

bool RunPluginSetup(LauncherContext& context)
{
    if (context.mState.mPluginURL.IsEmpty())
        return RunElevated(GetModulePath(), u"/regserver");
    return AdmitDownloadedProgram(_INSTALLER_FILE) && RunElevated(_INSTALLER_FILE, u"-s");
}

void StartHallDownload(LauncherContext& context)
{
    DownloadSlot& slot = HallDownloadSlot();
    DeleteFileForced(_HALL_FILE);
    const String& url = context.mState.mHallURL;
    TraceLog(u"[MC] Start download hall from %ls", url.Text());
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
    return SaveSlotFile(slot) && AdmitDownloadedProgram(target);
}

} // namespace Vexel
