#include "launcher/script_api/script_api_reference.h"

#include "launcher/script_api/script_api_launcher.h"
#include "launcher/script_api/script_api_registrar.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace Vexel {

namespace {

constexpr const char* _L = "_Launcher";
constexpr const char* _B = "_LauncherButton";

// Frame windows, message numbers and image names mean the same in many entries; they are
// explained once in the reference's introduction.
const char* const _INTRODUCTION = R"(# The launcher script API

The launcher script (`launcher.lua`, run after `config.lua`) configures the launcher through one
object, `_launcher`. Methods are called with `:` and, unless a result is given, return `_launcher`,
so calls can be chained. Arguments are positional; one left out reads as 0, "" or false. A text
left empty leaves the stored value unchanged where the entry says so. Nothing here raises a script
error for a bad value: check a script with `vexel-launcher --check DIR`, which warns (with file and
line) about images that do not exist, controls outside their frame, frames that were never made and
the other mistakes that pass silently at run time.

This reference is generated from the launcher's own registration table
(`vexel-launcher --api-reference`), so it lists exactly what your build's launcher offers.

## Conventions

- **index**: a frame window, 0 to 6. 0 is the launcher window with the login page, which exists
  before the script runs; 1 change server, 2 boss key, 3 confirmation, 4 plug-in offer, 5 plug-in
  installed, 6 copy progress (self-update runs only while frame 6 exists). The others exist once
  `newFrameWin` made them; a call on a frame that does not exist does nothing.
- **x, y, width, height**: pixels in the frame window's client area.
- **image** (`up`, `hover`, `down`: normal, hovered, pressed): the name of a file in the launcher
  folder (which `vexel fuse` brands into the program), matched without regard to case; "\" and "/"
  both separate folders. A name that is not there draws nothing.
- **colour**: 0xRRGGBB. **font**: a font face name; **size**: its pixel height.
- **message**: the launcher's own window messages for `sendMsg`: 1124 change server (wparam 1),
  1125 log off, 1126 apply the boss-key settings (wparam 2), 1129 install the browser plug-in
  (wparam 4).
- **right, order**: a title-bar item's row (true: the right row) and its place in the row (lower first).

)";

const std::vector<ScriptApiEntry> sEntries = {
    // Properties of _launcher.
    {_L, "exeName", "", "The running program's file name, without folder. The default script reads an install channel from it (`Game_channel` reports channel `Game`).", "if string.find(_launcher.exeName, 'debug') then return end"},
    {_L, "cmd", "", "The program's command line after its name, as typed.", "local args = _launcher.cmd"},
    {_L, "screenWidth", "", "The screen's width in pixels (0 when unknown).", "local x = math.floor((_launcher.screenWidth - 300) / 2)"},
    {_L, "screenHeight", "", "The screen's height in pixels (0 when unknown).", "local y = math.floor((_launcher.screenHeight - 200) / 2)"},
    {_L, "tick", "", "A millisecond clock; appended to addresses to keep caches from answering (`?_t=`).", "local url = site .. '/login.html?_t=' .. string.format('%d', _launcher.tick)"},
    {_L, "appName", "", "The game's short name: its data folder is `~/.local/share/vexel/<appName>`. Letters and digits.", "_launcher.appName = 'mygame'"},
    {_L, "title", "", "The window title, the tray tip and the desktop entry's name.", "_launcher.title = 'My Game'"},
    {_L, "titleFont", "", "The font face of the main window's title.", "_launcher.titleFont = 'Sans'"},
    {_L, "titleColor", "", "The colour of the main window's title, 0xRRGGBB.", "_launcher.titleColor = 0xF0D890"},
    {_L, "borderWidth", "", "The main window's border in pixels.", "_launcher.borderWidth = 2"},
    {_L, "borderColor", "", "The main window's border colour, 0xRRGGBB (higher bits are dropped).", "_launcher.borderColor = 0x806142"},
    {_L, "resizable", "", "Whether the player may resize the main window.", "_launcher.resizable = true"},
    {_L, "width", "", "The main window's width (default 1200).", "_launcher.width = 1350"},
    {_L, "height", "", "The main window's height (default 900).", "_launcher.height = 850"},
    {_L, "maximAtStart", "", "Open the main window maximised.", "_launcher.maximAtStart = true"},
    {_L, "useCurrentPath", "", "Keep the game's data in a folder beside the program instead of the player's data folder.", "_launcher.useCurrentPath = false"},
    {_L, "appSize", "", "The disk space the game needs, in MiB (default 900); the game page's `size` param overrides it.", "_launcher.appSize = 64"},
    {_L, "appTimeout", "", "How long, in milliseconds, the launcher waits for a game page's params (default 3000).", "_launcher.appTimeout = 5000"},
    {_L, "appAutoStart", "", "Start the launcher when the player logs in (an autostart entry).", "_launcher.appAutoStart = false"},
    {_L, "passArgs", "", "Arguments every successor of a self-update receives.", "_launcher.passArgs = '/noshortcut'"},
    {_L, "pageOrigins", "", "Other origins (blank- or comma-separated, such as `https://ads.example.com`) whose frames may call `window.external` and give the game's params, besides the origins of the addresses the script names.", "_launcher.pageOrigins = 'https://cdn.example.com'"},

    // How the game is reached.
    {_L, "abort", "", "Ends the start-up after the scripts: the launcher quits without a window.", "if find(args, '/regserver') then _launcher:abort() return end"},
    {_L, "startGame", "url", "Shows the game page `url` in the main window, without the launcher window.", "_launcher:startGame('https://play.example.com/')"},
    {_L, "setLoader", "name, replace", "The game loader's file name (`vexel3d.lod`) in the game's folder. With `replace`, a resource of that name the program carries is written there and becomes the loader; without it an existing file stays. The loader the game page names (its `liburl` and `libmd5` params) is downloaded into it.", "_launcher:setLoader('vexel3d.lod')"},
    {_L, "startLoader", "name, p1, p2, p3, p4, p5, p6, p7, p8, p9", "Runs the loader `name` (a resource the program carries, written to the game's folder) instead of a web page, with up to nine parameters.", "_launcher:startLoader('vexel3d.lod', 'sky=0x402050')"},

    // Windows.
    {_L, "setMinSize", "width, height", "The main window's smallest size.", "_launcher:setMinSize(970, 700)"},
    {_L, "newFrameWin", "index, title, x, y, width, height, style", "Makes frame window `index` (1 to 6) at x, y of that size. Style 0: a plain layered window (the plug-in windows); 1: the copy-progress window; 2: a dialog (change server, boss key). A frame that exists already stays as it is.", "_launcher:newFrameWin(6, _launcher.title, x, y, 325, 149, 1)"},
    {_L, "resize", "x, y, width, height, index", "Moves frame window `index` and gives it a new size.", "_launcher:resize(x, y, 1242, 782, 0)"},
    {_L, "setBackground", "image, index", "The frame window's background picture.", "_launcher:setBackground('bg.png', 0)"},
    {_L, "setBackgroundLogo", "image", "The logo the main window shows while its first page loads.", "_launcher:setBackgroundLogo('logo.png')"},
    {_L, "setCustomTitleBarBackground", "left, middle, right", "The main window's own title bar: its left end, the middle (stretched) and the right end. All three must exist, else the title bar stays as it was.", "_launcher:setCustomTitleBarBackground('bg_top_l.png', 'bg_top_m.png', 'bg_top_r.png')"},
    {_L, "setCustomTitleBarIcon", "image", "The icon at the title bar's left.", "_launcher:setCustomTitleBarIcon('logo.png')"},
    {_L, "setCustomMenuBarMargins", "top, left, right, gap", "Where the title-bar items sit: from the top, from the left and right ends, and the gap between items.", "_launcher:setCustomMenuBarMargins(24, 150, 97, 2)"},
    {_L, "setupRegion", "resource, index", "Gives frame window `index` the shape described by a region-data file (rectangles), for windows that are not rectangular.", "_launcher:setupRegion('login.rgn', 0)"},

    // Immediate actions.
    {_L, "createShortcut", "name", "Makes the desktop entry (and the application-menu entry) `name` for this program now.", "_launcher:createShortcut(_launcher.title)"},
    {_L, "browse", "url", "Opens `url` in the player's web browser.", "_launcher:browse('https://example.com/help')"},
    {_L, "cleanCache", "", "Asks the clean-cache question (frame 3 when it exists, else a question box) and cleans the game's cache on yes.", "function clean.onClick() _launcher:cleanCache() end"},
    {_L, "sendMsg", "message, wparam, lparam", "Sends a launcher message (see Conventions) to the main window when it shows, else to the launcher window.", "function change.onClick() _launcher:sendMsg(1124, 1, 0) end"},
    {_L, "setCleanCachePrompt", "caption, text", "The clean-cache question's caption and text.", "_launcher:setCleanCachePrompt('Clean cache', 'Delete the downloaded game files?')"},
    {_L, "setPrompts", "quit, messages, bossKey, sameServer", "Replaces the launcher's texts: the quit question, the messages item's text, the boss-key warning, the same-server question. An empty text keeps the built-in one.", "_launcher:setPrompts('Quit the game?', '', '', 'You are on that server already.')"},
    {_L, "getIniValue", "file, section, key", "Result: the text of `key` in `[section]` of the INI file `file`; \"\" when any is missing.", "local channel = _launcher:getIniValue('install.inf', 'setup', 'channel')"},
    {_L, "createPlatformClient", "arguments", "Result: boolean. Starts the game-platform client with `arguments`.", "local ok = _launcher:createPlatformClient('')"},
    {_L, "installPreloadPack", "path", "Result: boolean. Installs a preloaded resource pack into the game's cache.", "_launcher:installPreloadPack('preload.pak')"},
    {_L, "enableMaxButton", "on", "Whether the system title bar has a maximise button.", "_launcher:enableMaxButton(true)"},
    {_L, "enableMinButton", "on", "Whether the system title bar has a minimise button.", "_launcher:enableMinButton(true)"},
    {_L, "enableSystemButton", "on", "Whether the system title bar has its window menu.", "_launcher:enableSystemButton(true)"},

    // Controls on frame windows.
    {_L, "addCloseButton", "x, y, width, height, up, hover, down, index", "A close button on frame `index`. It hides the frame; on frames 4 to 6 it ends the launcher; on frame 0 it asks the quit question.", "_launcher:addCloseButton(1148, 116, 36, 36, 'close1.png', 'close2.png', 'close3.png', 0)"},
    {_L, "addMinimizeButton", "x, y, width, height, up, hover, down, index", "A minimise button on frame `index`.", "_launcher:addMinimizeButton(1104, 116, 36, 36, 'min1.png', 'min2.png', 'min3.png', 0)"},
    {_L, "addComboBox", "id, x, y, width, height, font, textColor, size, backColor, index", "The server list of the change-server frame (1): the servers the server information names.", "_launcher:addComboBox(0, 104, 33, 119, 21, 'Sans', 0, 14, 0xffffff, 1)"},
    {_L, "addLabel", "id, x, y, width, height, text, font, color, size, align, index", "A text on frame `index`; on the change-server frame the label shows the current server's name.", "_launcher:addLabel(0, 133, 10, 115, 20, '', 'Sans', 0xfff064, 14, 0, 1)"},
    {_L, "addCheckBox", "id, x, y, width, height, index", "The boss-key frame's switch: whether the boss key is on.", "_launcher:addCheckBox(0, 51, 112, 15, 15, 2)"},
    {_L, "addHotkeyBox", "id, x, y, width, height, font, textColor, size, backColor, index", "The boss-key frame's key field: the player types the key that hides every window.", "_launcher:addHotkeyBox(0, 132, 68, 100, 20, 'Sans', 0xfff064, 12, 0xffff00, 2)"},
    {_L, "addProgressBar", "id, x, y, width, height, font, color, size, align, doneImage, remainingImage, index", "A progress bar (the copy-progress frame's): `doneImage` over the done part, `remainingImage` over the rest, the percentage written with `align` (0 left, 1 centre, 2 right).", "_launcher:addProgressBar(0, 19, 109, 288, 14, 'Sans', 0xffffff, 14, 1, 'copypg1.png', 'copypg2.png', 6)"},
    {_L, "addUserButton", "x, y, width, height, up, hover, down, cursor, index", "Result: a `_LauncherButton` whose `onClick` runs when it is clicked (nil when the frame does not exist). `cursor` 1 shows a hand over it.", "local clean = _launcher:addUserButton(960, 709, 59, 17, 'clean1.png', 'clean2.png', 'clean3.png', 1, 0)"},
    {_L, "addWebWindow", "x, y, width, height, url, style, flag, index", "The page of frame `index` (style 2: the frame's own page, the login page of frame 0) at x, y of that size, loaded when the launcher window shows.", "_launcher:addWebWindow(439, 138, 663, 572, site .. '/login.html', 2, true)"},

    // The standard menu.
    {_L, "addGameMenu", "caption, bitmap, right", "A text entry of the standard menu bar that shows the game.", "_launcher:addGameMenu('Game', 0, false)"},
    {_L, "addURLMenu", "id, caption, url, bitmap, right", "A standard menu entry that opens `url` (ids up to 1000).", "_launcher:addURLMenu(1, 'Forum', site .. '/forum.html', 0, true)"},
    {_L, "addRefreshMenu", "caption, bitmap, right", "A standard menu entry that reloads the page.", "_launcher:addRefreshMenu('Refresh', 0, true)"},
    {_L, "addClearMenu", "caption, bitmap, right", "A standard menu entry that asks the clean-cache question.", "_launcher:addClearMenu('Clean cache', 0, true)"},
    {_L, "addShortcutMenu", "caption, url, bitmap, right", "A standard menu entry that makes the desktop entry.", "_launcher:addShortcutMenu('Shortcut', '', 0, true)"},

    // The custom title bar's items.
    {_L, "addCustomURLMenu", "right, order, id, url, up, hover, down, label, labelOffset, labelBack", "A title-bar item that opens `url` in the browser (id 0), with a label beside its image moved down `labelOffset` pixels over `labelBack`. An item with a label and no image is a text.", "_launcher:addCustomURLMenu(true, 3, 0, site .. '/', 'm_web1.png', 'm_web2.png', 'm_web3.png', 'Website', 2, 'blur.png')"},
    {_L, "addCustomGameMenu", "right, order, up, hover, down, label, labelOffset", "A title-bar item that shows the game.", "_launcher:addCustomGameMenu(false, 4, 'm_game1.png', 'm_game2.png', 'm_game3.png', 'Game', 2)"},
    {_L, "addCustomUserMenu", "right, order, up, hover, down, label, userNameKey, logoffKey, labelOffset, labelBack", "The player's name, shown once the server information names the player: its fields `userNameKey` (the name) and `logoffKey` (the log-off address).", "_launcher:addCustomUserMenu(false, 2, 'm_user1.png', 'm_user2.png', 'm_user3.png', '', 'user_name', 'logout_url', 2, 'blur.png')"},
    {_L, "addCustomDropDownMenu", "right, order, up, hover, down, serverNameKey, listNameKey, listURLKey", "The server chooser, shown once the server information arrives: its field `serverNameKey` is the current server, and each entry of its server list gives a name (`listNameKey`) and an address (`listURLKey`).", "_launcher:addCustomDropDownMenu(false, 3, 'm_server1.png', 'm_server2.png', 'm_server3.png', 'server_name', 'server_name', 'server_url')"},
    {_L, "addCustomIMMenu", "right, order, up, hover, down, label, urlKey, flagKey, labelOffset, labelBack, labelBackHover", "The messages item, shown once the server information gives the messages page's address in its field `urlKey`; it opens the IM window.", "_launcher:addCustomIMMenu(true, 7, 'm_im1.png', 'm_im2.png', 'm_im3.png', 'Messages', 'gsurl', '', 2, 'blur.png', 'blur.png')"},
    {_L, "addCustomBossMenu", "right, order, up, hover, down, label, labelOffset, labelBack", "A title-bar item that opens the boss-key frame (2).", "_launcher:addCustomBossMenu(true, 1, 'm_boss1.png', 'm_boss2.png', 'm_boss3.png', 'Boss key', 2, 'blur.png')"},
    {_L, "addCustomRefreshMenu", "right, order, up, hover, down, label, labelOffset, labelBack", "A title-bar item that reloads the game page.", "_launcher:addCustomRefreshMenu(true, 6, 'm_refresh1.png', 'm_refresh2.png', 'm_refresh3.png', 'Refresh', 2, 'blur.png')"},
    {_L, "addCustomCleanMenu", "right, order, up, hover, down, label", "A title-bar item that asks the clean-cache question.", "_launcher:addCustomCleanMenu(true, 5, 'm_clean1.png', 'm_clean2.png', 'm_clean3.png', 'Clean')"},
    {_L, "addCustomCloseButton", "order, up, hover, down", "The title bar's close button (it asks the quit question).", "_launcher:addCustomCloseButton(1, 'tb_close1.png', 'tb_close2.png', 'tb_close3.png')"},
    {_L, "addCustomMaxButton", "order, up, hover, down", "The maximise button, shown while the window is not maximised; give it the restore button's order.", "_launcher:addCustomMaxButton(2, 'tb_max1.png', 'tb_max2.png', 'tb_max3.png')"},
    {_L, "addCustomRestoreButton", "order, up, hover, down", "The restore button, shown while the window is maximised.", "_launcher:addCustomRestoreButton(2, 'tb_restore1.png', 'tb_restore2.png', 'tb_restore3.png')"},
    {_L, "addCustomMinButton", "order, up, hover, down", "The minimise button.", "_launcher:addCustomMinButton(3, 'tb_min1.png', 'tb_min2.png', 'tb_min3.png')"},
    {_L, "addCustomTrayButton", "order, up, hover, down", "The button that hides the launcher into the tray.", "_launcher:addCustomTrayButton(4, 'tb_tray1.png', 'tb_tray2.png', 'tb_tray3.png')"},

    // Addresses and settings the launcher acts on later.
    {_L, "setEnvironment", "name, value", "Sets an environment variable of the launcher (and so of the game loader) now.", "_launcher:setEnvironment('GAME_REGION', 'eu')"},
    {_L, "setFrameURLs", "url1, url2, url3, url4", "Addresses that belong to the launcher window: a page navigating to one of them (login, log-off, server list) goes back to frame 0 instead of the main window. Calls add up.", "_launcher:setFrameURLs(entry, logout, servers, servers2)"},
    {_L, "setExitURL", "url", "A page shown instead of quitting when the player closes the main window. The close button then never ends the launcher: `--check` warns about it.", "_launcher:setExitURL(site .. '/servers.html')"},
    {_L, "setKickFunc", "name", "The page function name that, called through `window.external`, sends the player back to the exit or log-off page.", "_launcher:setKickFunc('back_login')"},
    {_L, "setQuietURLs", "url1, url2, url3, url4", "The game pages: addresses the launcher reads the game's params from (docs/site-protocol.md) and starts the game on. Calls add up.", "_launcher:setQuietURLs(site .. '/game/play.html')"},
    {_L, "setupPlugin", "url", "The browser plug-in installer's address (frames 4 and 5 offer it).", "_launcher:setupPlugin(site .. '/download/vexelsetup.exe')"},
    {_L, "setIMParams", "x, y, width, height, borderColor, titleColor, font, titleSuffix", "The IM window's place, size, colours, font and the text after its title.", "_launcher:setIMParams(0, 0, 440, 417, 0x2A2726, 0xFFFFFF, 'Sans', '')"},
    {_L, "setIMTitleBg", "image", "The IM window's title-bar picture.", "_launcher:setIMTitleBg('im_bg.png')"},
    {_L, "setIMCloseButton", "image, hoverImage, x, y", "The IM window's close button, `x` from the right and `y` from the top.", "_launcher:setIMCloseButton('im_close.png', 'im_closehover.png', 3, 4)"},
    {_L, "setInfoServer", "urlTemplate, keyName, serverIdName, statusName, successValue, signTemplate", "The server-information request (docs/site-protocol.md): its address with `{skey}` and `{sign}`, the names of the key parameter, of the server id, of the status field and its success value, and the template whose MD5 is the signature. End the template with your secret.", "_launcher:setInfoServer(site .. '/serverinfo.json?skey={skey}&sign={sign}', 'skey', 'sid', 'errno', '0', '1001mygame{skey}1,2,3' .. secret)"},
    {_L, "checkMC", "programURL, digestURL", "Self-update: at each start the launcher compares its own digest with the text at `digestURL` and, when they differ, downloads `programURL` and hands over to it. Runs only while the copy-progress frame (6) exists. `vexel publish` writes both files.", "_launcher:checkMC(site .. '/mc/mygame', site .. '/mc/mygame.md5')"},
    {_L, "copyTo", "path", "Self-update's second step (the script sees `/copy PATH` on its command line): copy this program over `path`.", "_launcher:copyTo(string.sub(args, at + #'/copy '))"},
    {_L, "deleteFile", "path", "Self-update's last step (`/delete PATH`): delete the downloaded copy.", "_launcher:deleteFile(string.sub(args, at + #'/delete '))"},
    {_L, "getMACAddress", "", "Result: text, the network adapter's address (\"AA:BB:CC:DD:EE:FF\"), for the channel report.", "local mac = _launcher:getMACAddress()"},
    {_L, "reportChannel", "url", "An address fetched once at start-up and its answer ignored: the install-channel report.", "_launcher:reportChannel(site .. '/channel.html?eno=' .. code .. '&mac=' .. mac)"},
    {_L, "download", "url, arguments, key", "The hall installer: fetched from `url` and started with `arguments` when the key `key` is missing (the hall is not installed).", "_launcher:download(site .. '/download/hall.exe', '/silent', 'Software\\\\Hall')"},

    // _LauncherButton.
    {_B, "onClick", "", "The function run when the button is clicked, with the button as its argument. Set it as `button.onClick = f` or `function button.onClick() ... end`; reading it gives nothing.", "function clean.onClick() _launcher:cleanCache() end"},
};

std::vector<std::string> Split(const char* names)
{
    std::vector<std::string> parts;
    std::string text = names;
    for (std::size_t at = 0; !text.empty() && at <= text.size();) {
        std::size_t comma = text.find(", ", at);
        parts.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        at = comma == std::string::npos ? text.size() + 1 : comma + 2;
    }
    return parts;
}

const ScriptApiEntry* Find(const ScriptApiMember& member)
{
    for (const ScriptApiEntry& entry : sEntries)
        if (std::strcmp(entry.mClass, member.mClass) == 0 && std::strcmp(entry.mName, member.mName) == 0)
            return &entry;
    return nullptr;
}

void Describe(std::ostringstream& out, const ScriptApiMember& member, const ScriptApiEntry& entry)
{
    const char* object = std::strcmp(member.mClass, _L) == 0 ? "_launcher" : "button";
    if (member.mKind != ScriptApiMember::_METHOD) {
        const char* access = member.mKind == ScriptApiMember::_READ_ONLY    ? "read only"
                             : member.mKind == ScriptApiMember::_WRITE_ONLY ? "write only"
                                                                             : "read and write";
        out << "### `" << object << "." << member.mName << "`\n\n" << member.mArguments[0] << ", " << access << ". ";
    } else {
        out << "### `" << object << ":" << member.mName << "(" << entry.mArguments << ")`\n\n";
        std::vector<std::string> names = Split(entry.mArguments);
        for (std::size_t i = 0; i < names.size(); i++)
            out << (i == 0 ? "" : ", ") << "`" << names[i] << "` " << member.mArguments[i];
        if (!names.empty())
            out << ". ";
        if (member.mResult[0] != 0)
            out << "Returns " << member.mResult << ". ";
    }
    out << entry.mMeaning << "\n\n```lua\n" << entry.mExample << "\n```\n\n";
}

} // namespace

const std::vector<ScriptApiEntry>& ScriptApiEntries()
{
    return sEntries;
}

std::string ScriptApiReference(std::vector<std::string>* problems)
{
    std::vector<ScriptApiMember> members = ListLauncherScriptApi();
    std::ostringstream out;
    out << _INTRODUCTION;
    const char* section = "";
    auto note = [&](const ScriptApiMember& member, const std::string& why) {
        if (problems != nullptr)
            problems->push_back(std::string(member.mClass) + "." + member.mName + ": " + why);
    };
    for (const ScriptApiMember& member : members) {
        const char* heading = std::strcmp(member.mClass, _B) == 0         ? "## `_LauncherButton`, the object addUserButton returns"
                              : member.mKind == ScriptApiMember::_METHOD ? "## Methods of `_launcher`"
                                                                         : "## Properties of `_launcher`";
        if (std::strcmp(heading, section) != 0) {
            out << heading << "\n\n";
            section = heading;
        }
        const ScriptApiEntry* entry = Find(member);
        if (entry == nullptr) {
            note(member, "no entry in the reference");
            continue;
        }
        std::size_t expected = member.mKind == ScriptApiMember::_METHOD ? member.mArguments.size() : 0;
        if (Split(entry->mArguments).size() != expected) {
            note(member, "the entry names " + std::to_string(Split(entry->mArguments).size()) +
                             " arguments, the method takes " + std::to_string(expected));
            continue;
        }
        Describe(out, member, *entry);
    }
    for (const ScriptApiEntry& entry : sEntries)
        if (std::none_of(members.begin(), members.end(), [&](const ScriptApiMember& member) {
                return std::strcmp(entry.mClass, member.mClass) == 0 && std::strcmp(entry.mName, member.mName) == 0;
            }) && problems != nullptr)
            problems->push_back(std::string(entry.mClass) + "." + entry.mName + ": an entry for nothing the launcher registers");
    return out.str();
}

} // namespace Vexel
