/*
 * Runs a launcher's two scripts against a temporary state, main window and headless window system,
 * then writes the values they left as JSON text with an exit code. config.lua runs first and
 * launcher.lua second, both in one script manager and on one state. The manager is gone before the
 * state is turned into JSON, and script failures are gathered as text instead of ending the run.
 */
#include "launcher/launcher_check.h"

#include "common/byte_buffer.h"
#include "common/packing.h"
#include "common/variable.h"
#include "launcher/launcher_state.h"
#include "launcher/script_api_launcher.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "script/lua_script_manager.h"
#include "ui/headless_window_system.h"
#include "ui/main_window.h"

#include <nlohmann/json.hpp>

namespace Vexel {

namespace {

nlohmann::json TextList(const Array<String>& list)
{
    // Starts as an array so that an empty list prints as [] and not as null.
    nlohmann::json result = nlohmann::json::array();
    for (_dword i = 0; i < list.Length(); i++)
        result.push_back(NarrowText(list[i]));
    return result;
}

// N is deduced from the member's type, so resizing a fixed array in the state needs no change
// here.
template <int N>
nlohmann::json TextList(const String (&list)[N])
{
    nlohmann::json result = nlohmann::json::array();
    for (const String& text : list)
        result.push_back(NarrowText(text));
    return result;
}

// The uninstall command reads "appName" and "title" back from this object and relies on both being
// strings. The json type sorts object keys, so the order of the assignments does not show in the
// output.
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
    json["abort"] = state.mAbort;
    json["mcType"] = state.mMcType;
    json["pluginURL"] = NarrowText(state.mPluginURL);
    json["mcURL"] = NarrowText(state.mMcURL);
    json["mcDigestURL"] = NarrowText(state.mMcDigestURL);
    json["fileOp"] = state.mFileOp;
    json["fileOpPath"] = NarrowText(state.mFileOpPath);
    json["channelURL"] = NarrowText(state.mChannelURL);
    json["hallURL"] = NarrowText(state.mHallURL);
    json["hallArgs"] = NarrowText(state.mHallArgs);
    json["pageURL"] = NarrowText(state.mPageURL);
    // A braced list becomes an object only while each item is a pair that starts with a string;
    // one item of another shape would turn the whole list into an array.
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
    json["loaderParams"] = TextList(state.mLoaderParams);
    // Set before the loop, which adds nothing when there are no commands and would leave the key
    // out.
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

// menuMargins is an array without names, so its order (top, left, right, gap) is all that tells
// the values apart.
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
    };
}

// Runs one script file when it exists; false when it exists and failed.
bool RunScript(LuaScriptManager& manager, const String& path, bool unpack, std::string& errors)
{
    // A missing script is no failure: a directory may hold only one of the two, or neither.
    if (!FileExists(path))
        return true;
    ByteBuffer buffer;
    if (!ReadFileToBuffer(buffer, path)) {
        errors += NarrowText(path) + ": cannot be read\n";
        return false;
    }
    // Unpacked in place, so DoBuffer below gets the plain script.
    if (unpack && !UnpackBuffer(buffer)) {
        errors += NarrowText(path) + ": the packed script cannot be unpacked\n";
        return false;
    }
    buffer.SetName(path);
    manager.DoBuffer(buffer, _RESULT_DISCARD);
    // The outcome of the run is read from the manager's last error: empty text means success.
    if (manager.GetLastError().IsEmpty())
        return true;
    errors += NarrowText(manager.GetLastError()) + "\n";
    return false;
}

} // namespace

LauncherCheckReport RunLauncherCheck(StringPtr directory)
{
    LauncherCheckReport report;
    // Nothing has run yet, so mJson stays empty. Exit code 2 sets this case apart from a failing
    // script.
    if (!DirectoryExists(directory)) {
        report.mErrors = NarrowText(directory) + ": no such directory\n";
        report.mExitCode = 2;
        return report;
    }
    // RegisterLauncherScriptApi is handed only the manager and the windows, yet the reported
    // values come from state and mainWindow, so both must be in place before a script runs.
    // Declared outside the inner block, they also outlive the manager.
    LauncherState state;
    MainWindow mainWindow;
    state.mMainWindow = &mainWindow;
    HeadlessWindowSystem windows;
    bool succeeded = true;
    {
        LuaScriptManager manager;
        manager.RegisterPrintFunctions();
        RegisterLauncherScriptApi(manager, &windows);
        String base(directory);
        // An empty directory stays empty and gives "config.lua" relative to the current directory;
        // a slash added here would point at the root.
        if (!base.IsEmpty() && base[base.Length() - 1] != u'/')
            base += u'/';
        // The &= operator evaluates its right side in either case, so launcher.lua runs and
        // reports its errors even after config.lua failed.
        succeeded &= RunScript(manager, base + u"config.lua", false, report.mErrors);
        succeeded &= RunScript(manager, base + u"launcher.lua", true, report.mErrors);
    }
    nlohmann::json json = StateJson(state);
    json["mainWindow"] = MainWindowJson(mainWindow);
    // Bytes that are not valid UTF-8 are replaced instead of making dump throw. The text is filled
    // in after a failed script too.
    report.mJson = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    report.mExitCode = (!succeeded || state.mAbort != 0) ? 1 : 0;
    return report;
}

} // namespace Vexel
