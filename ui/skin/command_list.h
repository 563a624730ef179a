// The launcher's command list: one entry per menu call of the script, and the command ids the
// title-bar items, menus and window buttons send.
#pragma once

#include "common/array.h"
#include "common/string.h"

namespace Vexel {

// Command ids with a fixed meaning; other ids belong to URL menus.
inline constexpr int _CMD_OPEN_URL = 0;
inline constexpr int _CMD_GAME = 1000;
inline constexpr int _CMD_REFRESH = 1001;
inline constexpr int _CMD_SHORTCUT = 1002;
inline constexpr int _CMD_CLEAN = 1003;
inline constexpr int _CMD_CLOSE = 1007;
inline constexpr int _CMD_MAXIMISE = 1008;
inline constexpr int _CMD_RESTORE = 1009;
inline constexpr int _CMD_MINIMISE = 1010;
inline constexpr int _CMD_TRAY = 1011;
inline constexpr int _CMD_IM = 1012;
inline constexpr int _CMD_DROP_DOWN = 1014;
inline constexpr int _CMD_USER = 1015;
inline constexpr int _CMD_BOSS = 1017;

struct CommandEntry {
    int mId = 0;
    String mCaption;
    String mURL;            // the command's argument
    int mBitmap = 0;        // picture resource of a picture item, 0 for a text item
    bool mRightJustify = false;
    bool mCustom = false;   // belongs to a title-bar item: no menu bar item
};

class CommandList {
public:
    void Register(int id, StringPtr caption, StringPtr url, int bitmap, bool rightJustify, bool custom);
    const Array<CommandEntry>& Entries() const { return mEntries; }
    // The entries that become menu bar items, in the order registered; empties the list.
    Array<CommandEntry> TakeMenuBarEntries();

private:
    Array<CommandEntry> mEntries;
};

} // namespace Vexel
