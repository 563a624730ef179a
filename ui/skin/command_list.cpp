/*
 * Collects menu entries in the order registered, then moves those without mCustom out to the
 * caller and drops the custom ones with the rest of the list.
 */
#include "ui/skin/command_list.h"

namespace Vexel {

void CommandList::Register(int id, StringPtr caption, StringPtr url, int bitmap, bool rightJustify, bool custom)
{
    mEntries.Append(CommandEntry{id, caption, url, bitmap, rightJustify, custom});
}

Array<CommandEntry> CommandList::TakeMenuBarEntries()
{
    Array<CommandEntry> menuBar;
    for (CommandEntry& entry : mEntries)
        if (!entry.mCustom)
            menuBar.Append(std::move(entry));
    mEntries.Clear();
    return menuBar;
}

} // namespace Vexel
