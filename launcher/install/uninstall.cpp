/*
 * Finds what one launcher left in the user's folders, asks for consent and deletes it. The command
 * takes appName and title from a run of the launcher's own scripts, turns them into a list of
 * paths and hands that same list to the removal, whose failures it subtracts again for the closing
 * summary. Desktop entries are matched by the program they start, and the log-on entry by the
 * title as well.
 */
#include "launcher/install/uninstall.h"

#include "common/string_formatter.h"
#include "launcher/check/launcher_check.h"
#include "launcher/core/launcher_state.h"
#include "launcher/install/install_files.h"
#include "platform/directory_move.h"
#include "platform/directory_walk.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "platform/shortcut.h"
#include "platform/system_info.h"
#include "ui/window_system/window_system.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace Vexel {

namespace {

struct EntrySearch {
    const Array<String>* mFolders;
    Array<String>* mTargets;
};

// True only strictly below folder: the slash test keeps /games/ab from counting as inside
// /games/a. The length is checked first, which makes the index valid and leaves out the folder
// itself.
bool IsInside(StringPtr path, StringPtr folder)
{
    return path.Length() > folder.Length() && path.StartsWith(folder) && path[folder.Length()] == u'/';
}

void AddOnce(Array<String>& list, StringPtr path)
{
    for (_dword i = 0; i < list.Length(); i++)
        if (list[i].Compare(path) == 0)
            return;
    list.Append(path);
}

// A desktop entry of this launcher starts a program in one of its data folders.
void CollectEntry(StringPtr name, StringPtr root, void* user)
{
    auto* search = static_cast<EntrySearch*>(user);
    if (!NarrowText(name).ends_with(".desktop"))
        return;
    String path = String(root) + u"/" + name;
    String target = ShortcutTarget(path);
    for (_dword i = 0; i < search->mFolders->Length(); i++)
        if (IsInside(target, (*search->mFolders)[i]))
            AddOnce(*search->mTargets, path);
}

// A recorded data folder is removed only where it can be the game's alone: never the home, a
// folder above it or the root.
bool MayRemoveFolder(StringPtr folder)
{
    // With the home at /home/p, the paths /home and /home/p are refused, while /home/p/games/x and
    // /opt/x pass. The length test drops both an empty path and "/".
    String home = GetProfileDirectory();
    return folder.Length() > 1 && folder[0] == u'/' && folder.Compare(home) != 0 && !IsInside(home, folder);
}

bool RemoveTarget(StringPtr path)
{
    if (DirectoryExists(path))
        return RemoveDirectoryTree(path);
    // A file that is already gone counts as removed, so a failed deletion matters only while the
    // file still exists.
    return DeleteFileForced(path) || !FileExists(path);
}

// Yes or no, in a question box, else on the terminal.
bool Ask(IWindowSystem* windows, StringPtr question, StringPtr caption)
{
    if (windows != _null)
        return windows->Ask(0, question, caption, QuestionButtons::_YES_NO, QuestionIcon::_QUESTION) == QuestionAnswer::_YES;
    std::printf("%s [y/N] ", NarrowText(question).c_str());
    // The prompt ends without a newline, so it is flushed to show before the read waits. End of
    // input, or a first letter other than y or Y, means no.
    std::fflush(stdout);
    char answer[16] = {};
    return std::fgets(answer, sizeof(answer), stdin) != nullptr && (answer[0] == 'y' || answer[0] == 'Y');
}

} // namespace

// Needs a non-empty appName: with an empty one the cache path below would name the vexel folder
// that other launchers share.
Array<String> UninstallTargets(const LauncherState& state)
{
    Array<String> folders;
    String recorded = ComputeInstallDir(state);
    if (DirectoryExists(recorded) && MayRemoveFolder(recorded))
        AddOnce(folders, recorded);
    if (DirectoryExists(DefaultInstallDir(state)))
        AddOnce(folders, DefaultInstallDir(state));
    Array<String> targets = folders;
    String cache = GetCacheDirectory() + u"/vexel/" + state.mAppName;
    if (DirectoryExists(cache))
        targets.Append(cache);
    // The default folder is searched for even when it does not exist, so entries that still point
    // into a folder deleted by hand are found as well.
    Array<String> searchFolders = folders;
    searchFolders.Append(DefaultInstallDir(state));
    EntrySearch search{&searchFolders, &targets};
    for (const String& entries : {GetDesktopDirectory(), GetLocalDataDirectory() + u"/applications",
                                  GetConfigDirectory() + u"/autostart"})
        ForEachFile(&search, entries, entries, false, CollectEntry);
    // This entry is looked up by title and may start a program outside the data folders. AddOnce
    // keeps it single when the autostart search has already found it.
    String autostart = RunAtStartupEntry(state.mTitle);
    if (!autostart.IsEmpty() && FileExists(autostart))
        AddOnce(targets, autostart);
    return targets;
}

// A failure does not stop the loop. The failed paths come back spelled as in targets, which lets
// the command match the two lists by text.
Array<String> RemoveUninstallTargets(const Array<String>& targets)
{
    Array<String> failed;
    for (_dword i = 0; i < targets.Length(); i++)
        if (!RemoveTarget(targets[i]))
            failed.Append(targets[i]);
    // The shared parents go when this launcher was the last in them.
    RemoveEmptyDirectory(GetLocalDataDirectory() + u"/vexel");
    RemoveEmptyDirectory(GetCacheDirectory() + u"/vexel");
    return failed;
}

int RunUninstallCommand(IWindowSystem* windows, bool assumeYes)
{
    LauncherCheckReport report = RunLauncherCheck(u"");
    // Parsing without exceptions turns the empty text of a check that ran nothing into a value
    // that is no object, so that case ends in the branch for a missing appName.
    nlohmann::json configuration = nlohmann::json::parse(report.mJson, nullptr, false);
    std::string appName = configuration.is_object() ? configuration.value("appName", "") : "";
    if (appName.empty()) {
        std::fputs("vexel-launcher: this launcher's script names no appName: there is nothing to remove\n", stderr);
        std::fputs(report.mErrors.c_str(), stderr);
        return 1;
    }
    // Created only after the check, which builds a LauncherState of its own and must not meet
    // another one.
    LauncherState state;
    state.mAppName = WideText(appName.c_str());
    state.mTitle = WideText(configuration.value("title", "").c_str());
    String name = state.mTitle.IsEmpty() ? state.mAppName : state.mTitle;

    Array<String> targets = UninstallTargets(state);
    if (targets.Length() == 0) {
        std::printf("%s: nothing of it is installed for this user\n", NarrowText(name).c_str());
        return 0;
    }
    String list;
    for (_dword i = 0; i < targets.Length(); i++)
        list += String(u"\n  ") + targets[i];
    if (!assumeYes) {
        String question = StringFormatter::Format(
            u"Remove %ls for this user? The game's files, settings and cache go with it:%ls", name.Text(), list.Text());
        // A refusal is no error: the command ends with 0, as it does when nothing is installed.
        if (!Ask(windows, question, name)) {
            std::puts("Nothing was removed.");
            return 0;
        }
    }
    Array<String> failed = RemoveUninstallTargets(targets);
    // With targets A, B, C and failed B, this lists A and C.
    String removed;
    for (_dword i = 0; i < targets.Length(); i++) {
        bool kept = false;
        for (_dword j = 0; j < failed.Length(); j++)
            kept = kept || failed[j].Compare(targets[i]) == 0;
        if (!kept)
            removed += String(u"\n  ") + targets[i];
    }
    String summary = StringFormatter::Format(u"Removed %ls for this user:%ls", name.Text(), removed.Text());
    for (_dword j = 0; j < failed.Length(); j++)
        summary += String(j == 0 ? u"\nCould not remove (check its permissions):\n  " : u"\n  ") + failed[j];
    std::puts(NarrowText(summary).c_str());
    // With assumeYes the summary goes to standard output alone, so an unattended run waits for no
    // click.
    if (!assumeYes && windows != _null)
        windows->Ask(0, summary, name, QuestionButtons::_OK,
                     failed.Length() == 0 ? QuestionIcon::_INFORMATION : QuestionIcon::_WARNING);
    return failed.Length() == 0 ? 0 : 1;
}

} // namespace Vexel
