#include "launcher/install/install_files.h"

#include "common/byte_buffer.h"
#include "common/log.h"
#include "common/string_formatter.h"
#include "common/text_buffer.h"
#include "launcher/core/launcher_state.h"
#include "platform/directory_move.h"
#include "platform/executable_file.h"
#include "platform/file.h"
#include "platform/module_resource.h"
#include "platform/process.h"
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

// The program's icon, written into InstallDir beside the installed copy (never beside a program
// the player downloaded); "" when the build has none.
String WriteProgramIcon(StringPtr installDir)
{
    ByteBuffer icon;
    if (!LoadModuleResource(_null, _PROGRAM_ICON, icon))
        return String();
    String path = String(installDir) + u"/" + _PROGRAM_ICON;
    if (FileExists(path) || WriteBufferToFile(icon.Data(), icon.Size(), path))
        return path;
    TraceLog(u"[MC] Cannot write the icon %ls", path.Text());
    return String();
}

// Whatever separators and dots the name carries, the entries stay in their folders.
String LinkName(StringPtr name)
{
    return EntryFileName(StringFormatter::GetFileName(name));
}

String MenuEntryPath(StringPtr linkName)
{
    return StringFormatter::Format(u"%ls/applications/%ls.desktop", GetLocalDataDirectory().Text(), linkName.Text());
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
    String linkName = LinkName(name.IsEmpty() ? StringPtr(state.mAppName) : name);
    if (linkName.IsEmpty())
        return false;
    String program = target.IsEmpty() ? GetModulePath() : String(target);
    String directory = ComputeInstallDir(state);
    String icon = WriteProgramIcon(directory);
    String link = StringFormatter::Format(u"%ls/%ls.desktop", GetDesktopDirectory().Text(), linkName.Text());
    ShortcutMenu menu;
    menu.mCategories = u"Game;";
    menu.mActions.push_back({u"uninstall", u"Uninstall", u"--uninstall"});
    bool created = CreateShortcut(program, directory, link, u"", u"", icon, menu);
    if (!created)
        TraceLog(u"[MC] Cannot create the shortcut %ls", link.Text());
    else
        MarkDesktopEntryTrusted(link);
    // The same entry puts the game in the desktop's application menu.
    String menuEntry = MenuEntryPath(linkName);
    if (!CreateShortcut(program, directory, menuEntry, u"", u"", icon, menu))
        TraceLog(u"[MC] Cannot create the menu entry %ls", menuEntry.Text());
    return created;
}

String InstalledProgramName(const LauncherState& state)
{
    return state.mAppName.IsEmpty() ? state.mExeName : EntryFileName(state.mAppName);
}

void CopyLauncherIntoInstallDir(const LauncherState& state)
{
    String program = GetModulePath();
    String installDir = CurrentDirectory();
    String copy = installDir + u"/" + InstalledProgramName(state);
    if (program.IsEmpty() || program.Compare(copy) == 0)
        return;
    String previous = ShortcutTarget(MenuEntryPath(LinkName(state.mTitle)));
    if (!FilesEqual(program, copy) && !CopyFileTo(program, copy)) {
        TraceLog(u"[MC] Cannot copy the launcher to %ls", copy.Text());
        return;
    }
    // Earlier versions named the copy after the downloaded file: the one the menu started goes.
    if (!previous.IsEmpty() && previous.Compare(copy) != 0 && previous.Compare(program) != 0
        && StringFormatter::GetDirectory(previous).Compare(installDir) == 0 && FileExists(previous)) {
        if (DeleteFileForced(previous))
            TraceLog(u"[MC] Replaced the older copy %ls", previous.Text());
        else
            TraceLog(u"[MC] Cannot delete the older copy %ls", previous.Text());
    }
    CreateShortcut(state, state.mTitle, copy);
}

void StartInstalledCopy(const LauncherState& state)
{
    String program = GetModulePath();
    String copy = CurrentDirectory() + u"/" + InstalledProgramName(state);
    if (program.IsEmpty() || program.Compare(copy) == 0 || !IsSharedProgram(program))
        return;
    // The package's file carries its build's time: a newer package replaces the copy, a copy that
    // updated itself since stays.
    _qword packaged = FileModifiedTime(program);
    if (!FileExists(copy) || FileModifiedTime(copy) < packaged) {
        if (!CopyFileTo(program, copy) || !SetFileModifiedTime(copy, packaged)) {
            TraceLog(u"[MC] Cannot install the launcher into %ls", copy.Text());
            return;
        }
        TraceLog(u"[MC] Installed the launcher into %ls", copy.Text());
    }
    ReplaceProcess(copy);
    TraceLog(u"[MC] Cannot start the installed launcher %ls", copy.Text());
}

} // namespace Vexel
