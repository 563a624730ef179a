// Desktop shortcuts and the start-at-log-on entry, both as XDG desktop entries. Every value is
// escaped as the desktop-entry format asks, so a path or text cannot add keys or Exec arguments.
#pragma once

#include "common/string.h"

#include <vector>

namespace Vexel {

// A further action of an entry (a desktop's right-click menu): its id, its label and the arguments
// target gets for it.
struct ShortcutAction {
    String mId;
    String mName;
    String mArguments;
};
// What an entry adds for the desktop's menus: its categories ("Game;") and actions.
struct ShortcutMenu {
    String mCategories;
    std::vector<ShortcutAction> mActions;
};

// Writes an executable desktop entry to linkPath (a ".desktop" file) that starts target with
// arguments (split by the engine's command-line rules) in directory; icon may be empty.
bool CreateShortcut(StringPtr target, StringPtr directory, StringPtr linkPath, StringPtr description,
                    StringPtr arguments, StringPtr icon, const ShortcutMenu& menu = {});
// The program an entry written by CreateShortcut or SetRunAtStartup starts (its Exec's first
// argument); "" when the file is no such entry.
String ShortcutTarget(StringPtr linkPath);
// Marks a desktop entry as trusted (gio's metadata::trusted), so GNOME's desktop starts it without
// asking; false where gio is missing or refuses.
bool MarkDesktopEntryTrusted(StringPtr path);
// name as one file name inside its folder, whatever it carries: "/" and "\" become "_", and so
// does a leading "." (no ".", "..", or hidden file).
String EntryFileName(StringPtr name);
// Starts path when the user logs on: ~/.config/autostart/<valueName>.desktop, Exec the quoted path.
bool SetRunAtStartup(StringPtr path, StringPtr valueName);
// The file SetRunAtStartup writes for valueName; "" without a configuration folder.
String RunAtStartupEntry(StringPtr valueName);

} // namespace Vexel
