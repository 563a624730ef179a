/*
 * Chooses the directory the game's files live in and makes it current. With mUseCurrentPath that
 * is "data" under the current directory; otherwise an old install is adopted first and the
 * computed directory is used, unless an unrecorded "data" directory takes its place. Both routes
 * start from the current directory, so a second call with mUseCurrentPath would go one level
 * deeper, to "data/data".
 */
#include "launcher/startup/install_dir.h"

#include "common/log.h"
#include "common/text_buffer.h"
#include "launcher/core/launcher_state.h"
#include "launcher/install/install_files.h"
#include "platform/file.h"
#include "platform/native_path.h"

#include <string>

namespace Vexel {

namespace {

constexpr const char16_t* _DATA = u"data";

// Program folders hold installed software, never game data of this user.
bool IsSystemFolder(StringPtr path)
{
    // Matches anywhere in the path, not whole folder names: "/opt/programs/game" counts as a
    // system folder too.
    return path.IndexOf(u"windows", true) >= 0 || path.IndexOf(u"program", true) >= 0;
}

void Enter(StringPtr directory)
{
    EnterDirectory(directory);
    if (CurrentDirectory().Compare(directory) != 0)
        TraceLog(u"[MC] Cannot enter the working directory %ls", directory.Text());
}

} // namespace

bool HideDirectoryEntry(StringPtr directory, StringPtr name)
{
    if (name.IsEmpty() || name[0] == u'.')
        return true;
    String listPath = String(directory) + u"/.hidden";
    TextBuffer list;
    std::string bytes;
    if (ReadFileToBuffer(list, listPath)) {
        // The old content is kept because the whole file is written back with the new name at its
        // end.
        bytes.assign(reinterpret_cast<const char*>(list.Data()), list.Size());
        list.SetSeparators(u"");
        for (String line; list.ReadLine(line);)
            if (line.Compare(name) == 0)
                return true;
        // Without this, a last line "foo" lacking its newline would merge with the new entry into
        // "foodata".
        if (!bytes.empty() && bytes.back() != '\n')
            bytes += '\n';
    }
    bytes += NarrowText(name) + "\n";
    return WriteBufferToFile(bytes.data(), _dword(bytes.size()), listPath);
}

void EnterWorkingDirectory(const LauncherState& state)
{
    String current = CurrentDirectory();
    String data = current + u"/" + _DATA;
    if (state.mUseCurrentPath) {
        if (!DirectoryExists(data))
            CreateDirectories(data);
        if (!HideDirectoryEntry(current, _DATA))
            TraceLog(u"[MC] Cannot hide %ls", data.Text());
        Enter(data);
        return;
    }
    AdoptOldInstallDir(state);
    String installDir = ComputeInstallDir(state);
    // A "data" directory beside a program that has no recorded place is adopted as the game's.
    if (!FileExists(InstallInfPath(state)) && DirectoryExists(data) && !IsSystemFolder(current)) {
        installDir = data;
        // Once this record exists, later starts skip this branch and rely on the recorded place.
        WriteInstallInf(state, installDir);
    }
    Enter(installDir);
}

} // namespace Vexel
