/*
 * Runs the launcher's scripts against a headless window system and reports the state they leave as
 * JSON, with errors, warnings and an exit code. RunLauncherCheckCommand parses the words and
 * prints the report, RunLauncherCheck does the work, and the Json helpers turn the state, the main
 * window and the frames into JSON. The order counts: the scripts run, their notes are collected,
 * the frames are described and drawn, and only then are the windows released. The resource folder
 * and the frame hooks are shared by the whole process, so they are set before the run and set
 * again after it.
 */
#include "launcher/check/launcher_check.h"

#include "common/byte_buffer.h"
#include "common/packing.h"
#include "common/string_formatter.h"
#include "common/variable.h"
#include "launcher/check/check_render.h"
#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_core.h"
#include "launcher/core/launcher_state.h"
#include "launcher/core/web_window_list.h"
#include "launcher/loader/loader_host.h"
#include "launcher/script_api/script_api_launcher.h"
#include "launcher/script_api/script_check_notes.h"
#include "launcher/startup/startup.h"
#include "platform/file.h"
#include "platform/module_resource.h"
#include "platform/native_path.h"
#include "platform/system_info.h"
#include "script/lua_script_manager.h"
#include "ui/headless/headless_window_system.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Vexel {

// Printed after the message for a bad option. The exit codes it describes are produced in
// RunLauncherCheck and RunLauncherCheckCommand, so a change there belongs here too.
const char* const _LAUNCHER_CHECK_USAGE =
    "vexel-launcher --check [DIR] [--exe NAME] [--screen WxH] [--cmd TEXT] [--timeout SECONDS] [--render OUT]\n"
    "                       [--strict]\n"
    "  runs DIR/config.lua (when present) and DIR/launcher.lua (without DIR: the built-in\n"
    "  script) as the launcher runs them, with DIR's skin images, without a display, and prints\n"
    "  the resulting configuration as JSON. The script sees NAME as exeName (default: this program's name), a\n"
    "  screen of W x H pixels (default 1920x1080; 0x0: size unknown) and TEXT as cmd (default:\n"
    "  empty). Each script may run SECONDS (default 10) and hold 1 GiB; deeper than 200 nested\n"
    "  levels is an error. The check writes, creates, starts and sends nothing, but a script may\n"
    "  read files (dofile, _launcher:getIniValue). Exit status: 0 fine; 1 a script failed, hit a\n"
    "  limit or called abort; 2 no launcher.lua to check, or a bad option. --render OUT writes the\n"
    "  skin's pictures into the directory OUT: main.png (the main window at its configured size)\n"
    "  and frameN-NAME.png for every frame window. Warnings (file:line: warning: ...) name calls\n"
    "  that leave the skin or a flow broken: an image that does not exist or is not a picture, a\n"
    "  control outside its frame, a frame no newFrameWin made, a title-bar item without an image,\n"
    "  checkMC without the copy-progress frame 6 (no update check would run), an exit address\n"
    "  (the close button would not end the launcher); --strict makes them fail the check (exit 1).\n";

namespace {

nlohmann::json TextList(const Array<String>& list)
{
    // Started as an array, because a default json value is null: an empty list must come out as
    // [].
    nlohmann::json result = nlohmann::json::array();
    for (_dword i = 0; i < list.Length(); i++)
        result.push_back(NarrowText(list[i]));
    return result;
}

// For the state's fixed-size arrays. Unset slots are written too, so a text's position in the JSON
// equals its index in the array.
template <int N>
nlohmann::json TextList(const String (&list)[N])
{
    nlohmann::json result = nlohmann::json::array();
    for (const String& text : list)
        result.push_back(NarrowText(text));
    return result;
}

// The key names are what readers of the output depend on, so renaming one changes the interface.
// The order of the lines here does not show: nlohmann::json keeps object keys sorted.
// RunLauncherCheck adds the main window, the frames and the warnings to the same object.
nlohmann::json StateJson(const LauncherState& state)
{
    nlohmann::json json;
    json["title"] = NarrowText(state.mTitle);
    json["appName"] = NarrowText(state.mAppName);
    json["exeName"] = NarrowText(state.mExeName);
    json["cmd"] = NarrowText(state.mCmd);
    json["startURL"] = NarrowText(state.mStartURL);
    json["loaderFile"] = NarrowText(state.mLoaderFile);
    json["cleanCaption"] = NarrowText(state.mCleanCaption);
    json["cleanText"] = NarrowText(state.mCleanText);
    json["prompts"] = TextList(state.mPrompts);
    json["windowFlags"] = state.mWindowFlags;
    json["width"] = state.mWidth;
    json["height"] = state.mHeight;
    json["useCurrentPath"] = state.mUseCurrentPath;
    json["shortcutWanted"] = state.mShortcutWanted;
    json["appSize"] = state.mAppSize;
    json["appTimeout"] = state.mAppTimeout;
    // A number, unlike the true and false of the other switches. The same flag also makes the exit
    // code 1.
    json["abort"] = state.mAborted ? 1 : 0;
    // The enumerator's number, so reordering the enum would change the output.
    json["mcType"] = int(state.mMcType);
    json["pluginURL"] = NarrowText(state.mPluginURL);
    json["mcURL"] = NarrowText(state.mMcURL);
    json["mcDigestURL"] = NarrowText(state.mMcDigestURL);
    json["fileOp"] = int(state.mFileOp);
    json["fileOpPath"] = NarrowText(state.mFileOpPath);
    json["channelURL"] = NarrowText(state.mChannelURL);
    json["hallURL"] = NarrowText(state.mHallURL);
    json["hallArgs"] = NarrowText(state.mHallArgs);
    json["pageURL"] = NarrowText(state.mPageURL);
    // A braced list becomes a JSON object only when each element is a pair that starts with a
    // string; otherwise it becomes an array. Adding a bare value here would turn the whole group
    // into an array.
    json["im"] = {
        {"x", state.mImX},
        {"y", state.mImY},
        {"width", state.mImWidth},
        {"height", state.mImHeight},
        {"borderColor", state.mImBorderColor},
        {"titleColor", state.mImTitleColor},
        {"font", NarrowText(state.mImFont)},
        {"titleSuffix", NarrowText(state.mImTitleSuffix)},
        {"titleBack", NarrowText(state.mImTitleBack)},
        {"closeNormal", NarrowText(state.mImCloseNormal)},
        {"closeHover", NarrowText(state.mImCloseHover)},
        {"closeTop", state.mImCloseTop},
        {"closeRight", state.mImCloseRight},
    };
    json["infoServer"] = TextList(state.mInfoServer);
    json["replyKeys"] = {
        {"userName", NarrowText(state.mUserNameKey)},
        {"logoff", NarrowText(state.mLogoffKey)},
        {"serverName", NarrowText(state.mServerNameKey)},
        {"listName", NarrowText(state.mListNameKey)},
        {"listURL", NarrowText(state.mListURLKey)},
        {"imURL", NarrowText(state.mImURLKey)},
        {"imFlag", NarrowText(state.mImFlagKey)},
    };
    json["bossKey"] = state.mBossKey;
    json["bossKeyEnabled"] = state.mBossKeyEnabled;
    json["appAutoStart"] = state.mAppAutoStart;
    json["passArgs"] = NarrowText(state.mPassArgs);
    json["exitURL"] = NarrowText(state.mExitURL);
    json["kickFunc"] = NarrowText(state.mKickFunc);
    json["frameURLs"] = TextList(state.mFrameURLs);
    json["quietURLs"] = TextList(state.mQuietURLs);
    json["pageOrigins"] = TextList(state.mPageOrigins);
    json["loaderParams"] = TextList(state.mLoaderParams);
    json["commands"] = nlohmann::json::array();
    for (const CommandEntry& entry : state.mCommands.Entries()) {
        json["commands"].push_back({{"id", entry.mId},
                                    {"caption", NarrowText(entry.mCaption)},
                                    {"url", NarrowText(entry.mURL)},
                                    {"bitmap", entry.mBitmap},
                                    {"rightJustify", entry.mRightJustify},
                                    {"custom", entry.mCustom}});
    }
    return json;
}

// DIR/name.
String ScriptPath(StringPtr directory, StringPtr name)
{
    // The directory must not be empty, since its last character is read; both callers deal with
    // the empty one first. "skin" and "skin/" both give "skin/launcher.lua".
    String path(directory);
    if (path[path.Length() - 1] != u'/')
        path += u'/';
    path += name;
    return path;
}

// A picture as its size, null when it is missing.
nlohmann::json ImageJson(const ImagePtr& image)
{
    if (image == _null)
        return nullptr;
    // Two numbers make an array, not an object: a picture 24 wide and 16 high is [24, 16].
    return {image->Width(), image->Height()};
}

// Describes one row of the title bar. The three images stand in the order normal, hover, pressed,
// and a missing one is null instead of being left out, so the positions hold.
nlohmann::json ItemsJson(const Array<TitleBarItem>& row)
{
    nlohmann::json items = nlohmann::json::array();
    for (const TitleBarItem& item : row)
        items.push_back({{"id", item.mId},
                         {"order", item.mOrder},
                         {"showMask", item.mShowMask},
                         {"url", NarrowText(item.mURL)},
                         {"label", NarrowText(item.mLabel)},
                         {"labelOffset", item.mLabelOffset},
                         {"images", {ImageJson(item.mNormal), ImageJson(item.mHover), ImageJson(item.mPressed)}},
                         {"labelBack", ImageJson(item.mLabelBack)},
                         {"labelBackHover", ImageJson(item.mLabelBackHover)}});
    return items;
}

// Reads only the record, not the window system, so it also works when no main window was ever
// opened. The menu margins are top, left, right and gap, in that order.
nlohmann::json MainWindowJson(const MainWindow& window)
{
    return {
        {"titleFont", NarrowText(window.mTitleFont)},
        {"titleColor", window.mTitleColor},
        {"borderWidth", window.mBorderWidth},
        {"borderColor", window.mBorderColor},
        {"minWidth", window.mMinWidth},
        {"minHeight", window.mMinHeight},
        {"menuMargins", {window.mMenuTop, window.mMenuLeft, window.mMenuRight, window.mMenuGap}},
        {"titleBar", {ImageJson(window.mTitleLeft), ImageJson(window.mTitleMiddle), ImageJson(window.mTitleRight)}},
        {"icon", ImageJson(window.mIcon)},
        {"logo", ImageJson(window.mLogo)},
        {"leftItems", ItemsJson(window.mLeftItems)},
        {"rightItems", ItemsJson(window.mRightItems)},
        {"buttons", ItemsJson(window.mButtons)},
    };
}

nlohmann::json RectJson(const WindowRect& rect)
{
    // Left, top, width and height, not the right and bottom edges: a 100 x 50 rectangle at 10, 20
    // is [10, 20, 100, 50].
    return {rect.mLeft, rect.mTop, rect.Width(), rect.Height()};
}

// Holds what combo boxes and hot-key boxes have in common; FrameJson adds the key for the latter.
nlohmann::json NativeFieldJson(const FrameNativeField& field)
{
    return {{"id", field.mId},
            {"rect", RectJson(field.mRect)},
            {"font", NarrowText(field.mFont)},
            {"textColor", field.mTextColor},
            {"size", field.mSize},
            {"backColor", field.mBackColor}};
}

// The title and the place come from the window system, the rest from the frame's record. The
// frame's window must therefore still exist, which is why RunLauncherCheck calls this before it
// releases the frames.
nlohmann::json FrameJson(const FrameWindow& frame, const IWindowSystem& windows)
{
    WindowRect place;
    windows.GetRect(frame.mWindow, place);
    nlohmann::json json = {{"index", frame.mIndex},
                           {"title", NarrowText(windows.Title(frame.mWindow))},
                           {"type", frame.mType},
                           {"rect", RectJson(place)},
                           {"background", ImageJson(frame.mBackground)}};
    // This list and the ones below are set to an empty array first, so a frame without such parts
    // shows [] and the key is still there.
    json["shape"] = nlohmann::json::array();
    for (const WindowRect& rect : frame.mShape)
        json["shape"].push_back(RectJson(rect));
    json["buttons"] = nlohmann::json::array();
    // Only close and minimise have names of their own; a button with another action is reported as
    // "user".
    for (const FrameButton& button : frame.mButtons)
        json["buttons"].push_back(
            {{"action", button.mAction == _BUTTON_CLOSE ? "close" : button.mAction == _BUTTON_MINIMISE ? "minimise" : "user"},
             {"rect", RectJson(button.mRect)},
             {"images", {ImageJson(button.mNormal), ImageJson(button.mHover), ImageJson(button.mPressed)}},
             {"handCursor", button.mHandCursor}});
    json["comboBoxes"] = nlohmann::json::array();
    for (const FrameComboBox& box : frame.mComboBoxes)
        json["comboBoxes"].push_back(NativeFieldJson(box));
    json["labels"] = nlohmann::json::array();
    for (const FrameLabel& label : frame.mLabels)
        json["labels"].push_back({{"id", label.mId},
                                  {"rect", RectJson(label.mRect)},
                                  {"text", NarrowText(label.mText)},
                                  {"font", NarrowText(label.mFont)},
                                  {"color", label.mColor},
                                  {"size", label.mSize},
                                  {"align", label.mAlign}});
    json["checkBoxes"] = nlohmann::json::array();
    for (const FrameCheckBox& box : frame.mCheckBoxes)
        json["checkBoxes"].push_back({{"id", box.mId}, {"rect", RectJson(box.mRect)}, {"checked", box.mChecked}});
    json["hotKeyBoxes"] = nlohmann::json::array();
    for (const FrameHotKeyBox& box : frame.mHotKeyBoxes) {
        nlohmann::json boxJson = NativeFieldJson(box);
        boxJson["key"] = box.mKey;
        json["hotKeyBoxes"].push_back(boxJson);
    }
    json["progressBars"] = nlohmann::json::array();
    for (const FrameProgressBar& bar : frame.mProgressBars)
        json["progressBars"].push_back({{"id", bar.mId},
                                        {"rect", RectJson(bar.mRect)},
                                        {"font", NarrowText(bar.mFont)},
                                        {"color", bar.mColor},
                                        {"size", bar.mSize},
                                        {"align", bar.mAlign},
                                        {"done", ImageJson(bar.mFilled)},
                                        {"remaining", ImageJson(bar.mEmpty)}});
    return json;
}

// The script's text: the file in the directory, or with no directory the program's resource.
bool ReadScript(StringPtr directory, StringPtr file, StringPtr resource, ByteBuffer& buffer, bool& found,
                std::string& errors)
{
    // The result and found answer different questions. False means a file that exists but could
    // not be read; a script that is not there returns true with found false, and the caller
    // decides whether that matters.
    if (directory.IsEmpty()) {
        found = LoadModuleResource(_null, resource, buffer);
        // RunScript takes the name for its messages from the buffer, so a resource is given its
        // own here.
        if (found)
            buffer.SetName(resource);
        return true;
    }
    String path = ScriptPath(directory, file);
    found = FileExists(path);
    if (found && !ReadFileToBuffer(buffer, path)) {
        errors += NarrowText(path) + ": cannot be read\n";
        return false;
    }
    return true;
}

// Runs one script when it exists; false when it exists and failed.
bool RunScript(LuaScriptManager& manager, StringPtr directory, StringPtr file, StringPtr resource, bool unpack,
               std::string& errors)
{
    ByteBuffer buffer;
    bool found = false;
    if (!ReadScript(directory, file, resource, buffer, found, errors))
        return false;
    // Not a failure: config.lua may be absent, and a missing launcher.lua has already been
    // reported by MissingScript before a script runs.
    if (!found)
        return true;
    // The name is kept aside and set again after unpacking, so the buffer that runs carries the
    // name it was read under, whatever UnpackBuffer does to it.
    String path = buffer.Name();
    if (unpack && !UnpackBuffer(buffer)) {
        errors += NarrowText(path) + ": the packed script cannot be unpacked\n";
        return false;
    }
    buffer.SetName(path);
    manager.DoBuffer(buffer, _RESULT_DISCARD);
    // Success is judged by the error text the manager holds after the run, as DoBuffer is called
    // for its effect alone.
    if (manager.GetLastError().IsEmpty())
        return true;
    errors += NarrowText(manager.GetLastError()) + "\n";
    return false;
}

// What makes the check pointless: no directory, or no launcher script in it. Empty when there is
// something to check. config.lua is optional, as at start-up.
std::string MissingScript(StringPtr directory)
{
    // The resource is loaded into a throwaway buffer just to learn whether it exists; ReadScript
    // loads it again for the run.
    if (directory.IsEmpty()) {
        ByteBuffer buffer;
        return LoadModuleResource(_null, u"LAUNCHER.LUA", buffer) ? std::string()
                                                                  : "this program carries no LAUNCHER.LUA resource\n";
    }
    if (!DirectoryExists(directory))
        return NarrowText(directory) + ": no such directory\n";
    String path = ScriptPath(directory, u"launcher.lua");
    // Asked before FileExists, so that a folder named launcher.lua gets this message and not the
    // one about a missing file.
    if (DirectoryExists(path))
        return NarrowText(path) + ": is a directory, not the launcher script\n";
    if (!FileExists(path))
        return NarrowText(path) + ": no such file (the launcher script is named launcher.lua)\n";
    return std::string();
}

} // namespace

LauncherCheckReport RunLauncherCheck(StringPtr directory, const LauncherCheckOptions& options)
{
    LauncherCheckReport report;
    // Comes before the resource folder and the hooks are changed, so this early return has nothing
    // to put back.
    report.mErrors = MissingScript(directory);
    if (!report.mErrors.empty()) {
        report.mExitCode = 2;
        return report;
    }
    // The skin as the folder would brand it, not the program's own.
    SetResourceFolder(directory);
    // The frames' messages (a render's paint among them) must not reach a stage machine that
    // installed its hooks in this process: a check acts on nothing.
    FrameHooks stageHooks = std::exchange(FrameWindow::sHooks, FrameHooks());
    LauncherState state;
    state.mExeName = options.mExeName;
    if (state.mExeName.IsEmpty())
        state.mExeName = StringFormatter::GetFileName(GetModulePath().Text(), true);
    state.mCmd = options.mCmd;
    MainWindow mainWindow;
    // A plain pointer to a local; RenderSkin reaches the main window through it, so mainWindow
    // must outlive every use of the state.
    state.mMainWindow = &mainWindow;
    HeadlessWindowSystem windows;
    // With the default size this is 0, 0, 1920, 1080. The size 0x0 gives an empty rectangle, which
    // stands for an unknown screen size.
    WindowRect screen{0, 0, options.mScreenWidth, options.mScreenHeight};
    windows.SetScreen(screen, screen);
    LauncherCore core(windows);
    LoaderHost loader(windows);
    LauncherContext context{state, core, windows, loader};
    CreateLauncherWindow(windows, state, core);
    bool succeeded = true;
    nlohmann::json frames = nlohmann::json::array();
    nlohmann::json warnings = nlohmann::json::array();
    {
        // The manager lives only in this block. Web windows and frames are released while it still
        // exists, and it is gone before the state is turned into JSON.
        LuaScriptManager manager;
        // The launcher's usual limits with only the time replaced, so the other limits stay the
        // same as in a normal start.
        ScriptLimits limits = LauncherScriptLimits();
        limits.mSeconds = options.mTimeout;
        PrepareLauncherScripts(manager, context, LauncherApiMode::_CHECK, limits);
        // Must come before the first script, so that notes from both scripts are gathered until
        // EndScriptCheckNotes takes them.
        BeginScriptCheckNotes();
        // RunScript is called on both lines whatever the first one returned: when config.lua
        // fails, launcher.lua still runs and its errors are reported as well. Only launcher.lua is
        // unpacked.
        succeeded &= RunScript(manager, directory, u"config.lua", u"config.lua", false, report.mErrors);
        succeeded &= RunScript(manager, directory, u"launcher.lua", u"LAUNCHER.LUA", true, report.mErrors);
        // The update check runs while the copy-progress frame shows; without it there is none.
        if (!state.mMcURL.IsEmpty() && state.mFrames[_FRAME_PROGRESS] == _null)
            NoteScriptProblemAt(KeptCallPosition("checkMC"),
                                u"checkMC without the copy-progress frame (newFrameWin(6, ...)): the launcher never "
                                u"checks for an update");
        // Ends the gathering, so a new check that adds a note has to stand above this line. Each
        // note goes out twice: as a line of text and as an entry in the JSON.
        for (const String& note : EndScriptCheckNotes()) {
            report.mWarnings += NarrowText(note) + "\n";
            warnings.push_back(NarrowText(note));
        }
        // Empty slots are skipped, so a place in this list is not the frame number. With only
        // frames 0 and 6 made, the second entry is the one whose "index" is 6.
        for (const FrameWindow* frame : state.mFrames)
            if (frame != _null)
                frames.push_back(FrameJson(*frame, windows));
        // Needs the frame windows, so it comes before the release below. A picture that cannot be
        // written counts as a failure like a script error.
        if (!options.mRenderDirectory.IsEmpty())
            succeeded &= RenderSkin(windows, state, options.mRenderDirectory, report.mRendered, report.mErrors);
        CloseAllWebWindows(context);
        ReleaseLauncherFrames(state);
    }
    // Built after the frames are gone: StateJson does not touch them, and their descriptions were
    // stored in frames above.
    nlohmann::json json = StateJson(state);
    json["mainWindow"] = MainWindowJson(mainWindow);
    json["frames"] = frames;
    json["warnings"] = warnings;
    // Indents by two spaces and leaves non-ASCII text as UTF-8. With replace, a byte sequence that
    // is not valid UTF-8 becomes the replacement character; the default handler would throw and
    // lose the whole report.
    report.mJson = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // One warning alone leaves the exit code at 0; with --strict the same warning makes it 1. The
    // JSON is complete in both cases.
    bool failedByWarnings = options.mStrict && !warnings.empty();
    report.mExitCode = (!succeeded || state.mAborted || failedByWarnings) ? 1 : 0;
    // Another return added between the exchange of the hooks and this point would have to do these
    // two steps as well, or later frames in this process would run without their hooks.
    SetResourceFolder(u"");
    FrameWindow::sHooks = stageHooks;
    return report;
}

namespace {

// The words after "--check"; false, with the fault named on standard error, for a bad one.
bool ParseCheckOptions(int count, const char* const* words, String& directory, LauncherCheckOptions& options)
{
    // Each option with a value needs a following word. Without one its test fails and the word
    // drops to the last branch, so a final "--cmd" is reported as unexpected. The value is taken
    // as it stands, even when it begins with a dash: "--cmd --strict" sets the command text to
    // "--strict".
    for (int i = 0; i < count; i++) {
        const char* word = words[i];
        const bool hasValue = i + 1 < count;
        const char* value = hasValue ? words[i + 1] : "";
        bool valid = true;
        if (std::strcmp(word, "--exe") == 0 && hasValue) {
            options.mExeName = WideText(value);
        } else if (std::strcmp(word, "--cmd") == 0 && hasValue) {
            options.mCmd = WideText(value);
        } else if (std::strcmp(word, "--screen") == 0 && hasValue) {
            char end = 0;
            // The extra %c catches trailing text: "800x600" converts two items and passes,
            // "800x600px" converts three and "800" one, so both are refused. Zero is allowed,
            // negative sizes are not.
            valid = std::sscanf(value, "%dx%d%c", &options.mScreenWidth, &options.mScreenHeight, &end) == 2 &&
                    options.mScreenWidth >= 0 && options.mScreenHeight >= 0;
        } else if (std::strcmp(word, "--timeout") == 0 && hasValue) {
            char* end = _null;
            options.mTimeout = std::strtod(value, &end);
            // Refuses a word with no number at its start ("abc", where end stays at value),
            // trailing text ("10s"), zero, negative numbers and nan. "inf" is above 0 and needs
            // the isfinite test.
            valid = end != value && *end == 0 && options.mTimeout > 0 && std::isfinite(options.mTimeout);
        } else if (std::strcmp(word, "--render") == 0 && hasValue) {
            options.mRenderDirectory = WideText(value);
        } else if (std::strcmp(word, "--strict") == 0) {
            // Takes no value, so continue skips the extra step at the end of the loop.
            options.mStrict = true;
            continue;
        } else if (word[0] != '-' && directory.IsEmpty()) {
            // Only the first bare word is the directory; a second one finds it filled and is
            // reported as unexpected.
            directory = WideText(word);
            continue;
        } else {
            std::fprintf(stderr, "vexel-launcher: --check: unexpected '%s'\n%s", word, _LAUNCHER_CHECK_USAGE);
            return false;
        }
        // Only --screen and --timeout can clear valid, so two explanations are enough. An option
        // with a new kind of value check needs its own text here.
        if (!valid) {
            std::fprintf(stderr, "vexel-launcher: %s %s: %s\n%s", word, value,
                         std::strcmp(word, "--screen") == 0 ? "expected WIDTHxHEIGHT" : "expected a number of seconds above 0",
                         _LAUNCHER_CHECK_USAGE);
            return false;
        }
        i++;  // the option's value
    }
    return true;
}

} // namespace

int RunLauncherCheckCommand(int count, const char* const* words)
{
    String directory;
    LauncherCheckOptions options;
    // The same code as for a missing launcher script: in both cases nothing was checked.
    if (!ParseCheckOptions(count, words, directory, options))
        return 2;
    LauncherCheckReport report = RunLauncherCheck(directory, options);
    // Everything meant for a person goes to standard error, so standard output carries the JSON
    // alone and can be piped into another program.
    std::fputs(report.mErrors.c_str(), stderr);
    std::fputs(report.mWarnings.c_str(), stderr);
    if (options.mStrict && !report.mWarnings.empty())
        std::fputs("vexel-launcher: --check --strict: the warnings above fail the check\n", stderr);
    std::fputs(report.mRendered.c_str(), stderr);
    std::fputs(report.mJson.c_str(), stdout);
    return report.mExitCode;
}

} // namespace Vexel
