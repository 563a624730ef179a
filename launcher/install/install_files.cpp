#include "launcher/install/install_files.h"

#include "common/byte_buffer.h"
#include "common/log.h"
#include "common/string_formatter.h"
#include "common/text_buffer.h"
#include "launcher/core/launcher_state.h"
#include "platform/directory_move.h"
#include "platform/file.h"
#include "platform/module_resource.h"
#include "platform/shortcut.h"
#include "platform/system_info.h"
#include "ui/paint/image_loader.h"

#include <vector>

namespace Vexel {

namespace {

constexpr const char16_t* _INSTALL_INF = u"install.inf";

// Earlier versions kept the game's files in a visible folder in the home directory.
String OldInstallDir(const LauncherState& state)
{
    return StringFormatter::Format(u"%ls/vexel/%ls", GetProfileDirectory().Text(), state.mAppName.Text());
}

// The program's icon, written beside the program the entry starts; "" when the build has none.
String WriteProgramIcon(StringPtr program)
{
    ByteBuffer icon;
    if (!LoadModuleResource(_null, _PROGRAM_ICON, icon))
        return String();
    String path = StringFormatter::GetDirectory(program) + u"/" + _PROGRAM_ICON;
    if (FileExists(path) || WriteBufferToFile(icon.Data(), icon.Size(), path))
        return path;
    TraceLog(u"[MC] Cannot write the icon %ls", path.Text());
    return String();
}

} // namespace

String DefaultInstallDir(const LauncherState& state)
{
    return StringFormatter::Format(u"%ls/vexel/%ls", GetLocalDataDirectory().Text(), state.mAppName.Text());
}

bool AdoptOldInstallDir(const LauncherState& state)
{
    String old = OldInstallDir(state);
    String current = DefaultInstallDir(state);
    if (state.mAppName.IsEmpty() || !FileExists(old + u"/" + _INSTALL_INF)
        || FileExists(current + u"/" + _INSTALL_INF))
        return false;
    TextBuffer text;
    String recorded;
    bool recordsOld = ReadFileToBuffer(text, old + u"/" + _INSTALL_INF) && text.ReadRest(recorded)
                   && (recorded.IsEmpty() || recorded == old);
    // A directory may exist already (the browser keeps its data there): the old files join it.
    bool moved = MoveDirectoryEntries(old, current);
    if (!moved) {
        TraceLog(u"[MC] Cannot move %ls to %ls", old.Text(), current.Text());
        return false;
    }
    // An install.inf that named another directory keeps naming it.
    if (recordsOld)
        WriteInstallInf(state, current);
    else
        WriteInstallInf(state, recorded);
    RemoveEmptyDirectory(old);
    RemoveEmptyDirectory(StringFormatter::GetDirectory(old));
    TraceLog(u"[MC] Moved the game's files from %ls to %ls", old.Text(), current.Text());
    return true;
}

String InstallInfPath(const LauncherState& state)
{
    return DefaultInstallDir(state) + u"/" + _INSTALL_INF;
}

String ComputeInstallDir(const LauncherState& state)
{
    if (state.mUseCurrentPath)
        return CurrentDirectory();
    String directory = DefaultInstallDir(state);
    TextBuffer text;
    String recorded;
    if (ReadFileToBuffer(text, directory + u"/install.inf") && text.ReadRest(recorded) && DirectoryExists(recorded))
        return recorded;
    return directory;
}

bool WriteInstallInf(const LauncherState& state, StringPtr directory)
{
    std::vector<_byte> bytes;
    for (_dword i = 0; i < directory.Length(); i++) {
        bytes.push_back(_byte(directory[i] & 0xFF));
        bytes.push_back(_byte(directory[i] >> 8));
    }
    String path = InstallInfPath(state);
    if (WriteBufferToFile(bytes.data(), _dword(bytes.size()), path))
        return true;
    TraceLog(u"[MC] Cannot write %ls", path.Text());
    return false;
}

bool CreateShortcut(const LauncherState& state, StringPtr name, StringPtr target)
{
    if (!state.mShortcutWanted)
        return false;
    // Whatever separators and dots the name carries, the entries stay in their folders.
    String linkName = EntryFileName(StringFormatter::GetFileName(name.IsEmpty() ? StringPtr(state.mAppName) : name));
    if (linkName.IsEmpty())
        return false;
    String program = target.IsEmpty() ? GetModulePath() : String(target);
    String directory = ComputeInstallDir(state);
    String icon = WriteProgramIcon(program);
    String link = StringFormatter::Format(u"%ls/%ls.desktop", GetDesktopDirectory().Text(), linkName.Text());
    bool created = CreateShortcut(program, directory, link, u"", u"", icon);
    if (!created)
        TraceLog(u"[MC] Cannot create the shortcut %ls", link.Text());
    else
        MarkDesktopEntryTrusted(link);
    // The same entry puts the game in the desktop's application menu.
    String menuEntry = StringFormatter::Format(u"%ls/applications/%ls.desktop", GetLocalDataDirectory().Text(),
                                               linkName.Text());
    if (!CreateShortcut(program, directory, menuEntry, u"", u"", icon))
        TraceLog(u"[MC] Cannot create the menu entry %ls", menuEntry.Text());
    return created;
}

void CopyLauncherIntoInstallDir(const LauncherState& state)
{
    String program = GetModulePath();
    String copy = CurrentDirectory() + u"/" + state.mExeName;
    if (program.IsEmpty() || program.Compare(copy) == 0)
        return;
    if (!FilesEqual(program, copy) && !CopyFileTo(program, copy)) {
        TraceLog(u"[MC] Cannot copy the launcher to %ls", copy.Text());
        return;
    }
    CreateShortcut(state, state.mTitle, copy);
}

} // namespace Vexel
