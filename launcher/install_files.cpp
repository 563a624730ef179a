/*
 * Decides where the game's files live, records that place, and copies the running launcher into
 * the current directory with a desktop entry to start it. Paths are built from the LauncherState
 * singleton, so it must exist and have its appName before one is asked for. The record lies in the
 * default directory even when it names another place, which is how an install elsewhere is found
 * again.
 */
#include "launcher/install_files.h"

#include "common/byte_buffer.h"
#include "common/log.h"
#include "common/string_formatter.h"
#include "common/text_buffer.h"
#include "launcher/launcher_state.h"
#include "platform/file.h"
#include "platform/shortcut.h"
#include "platform/system_info.h"

#include <vector>

namespace Vexel {

String DefaultInstallDir()
{
    return StringFormatter::Format(u"%ls/vexel/%ls", GetProfileDirectory().Text(),
                                   LauncherState::sSingleton->mAppName.Text());
}

String InstallInfPath()
{
    return DefaultInstallDir() + u"/install.inf";
}

String ComputeInstallDir()
{
    if (LauncherState::sSingleton->mUseCurrentPath)
        return CurrentDirectory();
    String directory = DefaultInstallDir();
    TextBuffer text;
    String recorded;
    // A recorded directory that no longer exists, such as one on an unmounted drive, is passed
    // over for the default, which is returned whether or not it exists.
    if (ReadFileToBuffer(text, directory + u"/install.inf") && text.ReadRest(recorded) && DirectoryExists(recorded))
        return recorded;
    return directory;
}

bool WriteInstallInf(StringPtr directory)
{
    std::vector<_byte> bytes;
    for (_dword i = 0; i < directory.Length(); i++) {
        // Low byte first, whatever the machine's byte order: u'A' (0x0041) becomes 41 00.
        bytes.push_back(_byte(directory[i] & 0xFF));
        bytes.push_back(_byte(directory[i] >> 8));
    }
    String path = InstallInfPath();
    if (WriteBufferToFile(bytes.data(), _dword(bytes.size()), path))
        return true;
    TraceLog(u"[MC] Cannot write %ls", path.Text());
    return false;
}

bool CreateShortcut(StringPtr name, StringPtr target)
{
    const LauncherState& state = *LauncherState::sSingleton;
    if (!state.mShortcutWanted)
        return false;
    String linkName = StringFormatter::GetFileName(name.IsEmpty() ? StringPtr(state.mAppName) : name);
    if (linkName.IsEmpty())
        return false;
    String program = target.IsEmpty() ? GetModulePath() : String(target);
    String link = StringFormatter::Format(u"%ls/%ls.desktop", GetDesktopDirectory().Text(), linkName.Text());
    // A desktop entry's icon is a picture, not the program: the entry keeps the desktop's default.
    bool created = CreateShortcut(program, ComputeInstallDir(), link, u"", u"", u"");
    if (!created)
        TraceLog(u"[MC] Cannot create the shortcut %ls", link.Text());
    return created;
}

void CopyLauncherIntoInstallDir()
{
    const LauncherState& state = *LauncherState::sSingleton;
    String program = GetModulePath();
    String copy = CurrentDirectory() + u"/" + state.mExeName;
    // Started from the install directory, the launcher makes no shortcut either, so one the player
    // deleted stays deleted.
    if (program.IsEmpty() || program.Compare(copy) == 0)
        return;
    // An identical copy is not written again. After a failed copy no shortcut is made, as it could
    // point to a missing or older program.
    if (!FilesEqual(program, copy) && !CopyFileTo(program, copy)) {
        TraceLog(u"[MC] Cannot copy the launcher to %ls", copy.Text());
        return;
    }
    CreateShortcut(state.mTitle, copy);
}

} // namespace Vexel
