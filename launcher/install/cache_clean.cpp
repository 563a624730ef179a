// The game cache: cleaning it on the user's word, and installing a preloaded resource pack.
#include "common/engine_globals.h"
#include "common/log.h"
#include "common/string_formatter.h"
#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/core/launcher_state.h"
#include "launcher/install/install_files.h"
#include "platform/directory_walk.h"
#include "platform/file.h"
#include "storage/resource_manager.h"

namespace Vexel {

namespace {

constexpr const char16_t* _LOADER_FILE = u"vexel3d.lod";

struct CleanWalk {
    String mDirectory;
    String mAppName;
};

// Further loaders and resource archives of this game: "<appName>*.lod" and "<appName>*.vod".
void DeleteGameArchive(StringPtr name, StringPtr, void* user)
{
    const auto& walk = *static_cast<const CleanWalk*>(user);
    String extension = StringFormatter::GetExtension(name);
    if (name.StartsWith(walk.mAppName, true) && (extension.IsEqual(u"lod") || extension.IsEqual(u"vod")))
        DeleteFileForced(walk.mDirectory + u"/" + name);
}

void CopyIfPresent(StringPtr from, StringPtr to)
{
    if (FileExists(from) && !CopyFileTo(from, to))
        TraceLog(u"[MC] Cannot copy %ls to %ls", from.Text(), to.Text());
}

// Copies every entry of the pack's hash archive into the installed one, with a resource manager
// that lives only as long as the merge.
bool MergeHashArchives(StringPtr pack, StringPtr installed)
{
    IResourceManager* previous = Globals().mResourceManager;
    bool merged = false;
    {
        ResourceManager manager;
        IDataArchive* source = manager.OpenHashArchive(u"preload", pack, false, 0, 0);
        IDataArchive* target = manager.OpenHashArchive(u"installed", installed, true, 0, 0);
        if (source != _null && target != _null) {
            manager.CopyArchive(source, target);
            merged = true;
        } else
            TraceLog(u"[MC] Cannot merge %ls into %ls", pack.Text(), installed.Text());
        if (source != _null)
            manager.CloseArchive(source);
        if (target != _null)
            manager.CloseArchive(target);
    }
    Globals().mResourceManager = previous;
    return merged;
}

} // namespace

void CleanCache(LauncherContext& context)
{
    const LauncherState& state = context.mState;
    String directory = ComputeInstallDir(state);
    Array<String> names;
    if (state.mLoaderFile.IsEmpty())
        names.Append(String(_LOADER_FILE));
    for (const char16_t* name : {u"vexel3d.vob", u"vexelmclient.tmp", u"vexelnotifier.exe"})
        names.Append(String(name));
    names.Append(state.mAppName + u".voc");
    names.Append(state.mAppName + u".vod");
    for (const String& name : names)
        DeleteFileForced(directory + u"/" + name);
    if (state.mAppName.IsEmpty())
        return;
    CleanWalk walk{directory, state.mAppName};
    ForEachFile(&walk, u"", directory, false, DeleteGameArchive);
    TraceLog(u"[MC] Cleaned the game cache in %ls", directory.Text());
}

bool InstallPreloadPack(LauncherContext& context, StringPtr name)
{
    String installDir = ComputeInstallDir(context.mState);
    String pack(name);
    CopyIfPresent(pack + u"/" + _LOADER_FILE, installDir + u"/" + _LOADER_FILE);
    for (const char16_t* extension : {u".vob", u".voc"})
        CopyIfPresent(pack + u"/" + pack + extension, installDir + u"/" + pack + extension);
    String packArchive = pack + u"/" + pack + u".vod";
    if (!FileExists(packArchive))
        return true;
    String installed = installDir + u"/" + pack + u".vod";
    if (!FileExists(installed)) {
        CopyIfPresent(packArchive, installed);
        return true;
    }
    return MergeHashArchives(packArchive, installed);
}

} // namespace Vexel
