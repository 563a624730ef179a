#include "launcher/launcher_check.h"

#include "common/byte_buffer.h"
#include "common/memory.h"
#include "common/packing.h"
#include "common/string_encoding.h"
#include "common/variable.h"
#include "launcher/launcher_state.h"
#include "launcher/script_api_launcher.h"
#include "platform/file.h"
#include "script/lua_script_manager.h"
#include "ui/headless_window_system.h"
#include "ui/main_window.h"

#include <nlohmann/json.hpp>

namespace Vexel {

namespace {

std::string Utf8(StringPtr text)
{
    _dword length = 0;
    char* bytes = StringEncoding::UnicodeToAnsi(_null, 0, text.Text(), -1, &length);
    std::string result(bytes != _null ? bytes : "", bytes != _null ? length : 0);
    Free(bytes);
    return result;
}

nlohmann::json TextList(const Array<String>& list)
{
    nlohmann::json result = nlohmann::json::array();
    for (_dword i = 0; i < list.Length(); i++)
        result.push_back(Utf8(list[i]));
    return result;
}

template <int N>
nlohmann::json TextList(const String (&list)[N])
{
    nlohmann::json result = nlohmann::json::array();
    for (const String& text : list)
        result.push_back(Utf8(text));
    return result;
}

nlohmann::json StateJson(const LauncherState& state)
{
    nlohmann::json json;
    json["title"] = Utf8(state.mTitle);
    json["appName"] = Utf8(state.mAppName);
    json["exeName"] = Utf8(state.mExeName);
    json["cmd"] = Utf8(state.mCmd);
    json["startURL"] = Utf8(state.mStartURL);
    json["loaderFile"] = Utf8(state.mLoaderFile);
    json["cleanCaption"] = Utf8(state.mCleanCaption);
    json["cleanText"] = Utf8(state.mCleanText);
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
    json["pluginURL"] = Utf8(state.mPluginURL);
    json["mcURL"] = Utf8(state.mMcURL);
    json["mcDigestURL"] = Utf8(state.mMcDigestURL);
    json["fileOp"] = state.mFileOp;
    json["fileOpPath"] = Utf8(state.mFileOpPath);
    json["channelURL"] = Utf8(state.mChannelURL);
    json["hallURL"] = Utf8(state.mHallURL);
    json["hallArgs"] = Utf8(state.mHallArgs);
    json["pageURL"] = Utf8(state.mPageURL);
    json["im"] = {
        {"x", state.mImX},
        {"y", state.mImY},
        {"width", state.mImWidth},
        {"height", state.mImHeight},
        {"borderColor", state.mImBorderColor},
        {"titleColor", state.mImTitleColor},
        {"font", Utf8(state.mImFont)},
        {"titleSuffix", Utf8(state.mImTitleSuffix)},
        {"titleBack", Utf8(state.mImTitleBack)},
        {"closeNormal", Utf8(state.mImCloseNormal)},
        {"closeHover", Utf8(state.mImCloseHover)},
        {"closeTop", state.mImCloseTop},
        {"closeRight", state.mImCloseRight},
    };
    json["infoServer"] = TextList(state.mInfoServer);
    json["replyKeys"] = {
        {"userName", Utf8(state.mUserNameKey)},
        {"logoff", Utf8(state.mLogoffKey)},
        {"serverName", Utf8(state.mServerNameKey)},
        {"listName", Utf8(state.mListNameKey)},
        {"listURL", Utf8(state.mListURLKey)},
        {"imURL", Utf8(state.mImURLKey)},
        {"imFlag", Utf8(state.mImFlagKey)},
    };
    json["bossKey"] = state.mBossKey;
    json["bossKeyEnabled"] = state.mBossKeyEnabled;
    json["appAutoStart"] = state.mAppAutoStart;
    json["passArgs"] = Utf8(state.mPassArgs);
    json["exitURL"] = Utf8(state.mExitURL);
    json["kickFunc"] = Utf8(state.mKickFunc);
    json["frameURLs"] = TextList(state.mFrameURLs);
    json["quietURLs"] = TextList(state.mQuietURLs);
    json["loaderParams"] = TextList(state.mLoaderParams);
    json["commands"] = nlohmann::json::array();
    for (const CommandEntry& entry : state.mCommands.Entries()) {
        json["commands"].push_back({{"id", entry.mId},
                                    {"caption", Utf8(entry.mCaption)},
                                    {"url", Utf8(entry.mURL)},
                                    {"bitmap", entry.mBitmap},
                                    {"rightJustify", entry.mRightJustify},
                                    {"custom", entry.mCustom}});
    }
    return json;
}

nlohmann::json MainWindowJson(const MainWindow& window)
{
    return {
        {"titleFont", Utf8(window.mTitleFont)},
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
    if (!FileExists(path))
        return true;
    ByteBuffer buffer;
    if (!ReadFileToBuffer(buffer, path)) {
        errors += Utf8(path) + ": cannot be read\n";
        return false;
    }
    if (unpack && !UnpackBuffer(buffer)) {
        errors += Utf8(path) + ": the packed script cannot be unpacked\n";
        return false;
    }
    buffer.SetName(path);
    manager.DoBuffer(buffer, _RESULT_DISCARD);
    if (manager.GetLastError().IsEmpty())
        return true;
    errors += Utf8(manager.GetLastError()) + "\n";
    return false;
}

} // namespace

LauncherCheckReport RunLauncherCheck(StringPtr directory)
{
    LauncherCheckReport report;
    if (!DirectoryExists(directory)) {
        report.mErrors = Utf8(directory) + ": no such directory\n";
        report.mExitCode = 2;
        return report;
    }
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
        if (!base.IsEmpty() && base[base.Length() - 1] != u'/')
            base += u'/';
        succeeded &= RunScript(manager, base + u"config.lua", false, report.mErrors);
        succeeded &= RunScript(manager, base + u"launcher.lua", true, report.mErrors);
    }
    nlohmann::json json = StateJson(state);
    json["mainWindow"] = MainWindowJson(mainWindow);
    report.mJson = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    report.mExitCode = (!succeeded || state.mAbort != 0) ? 1 : 0;
    return report;
}

} // namespace Vexel
