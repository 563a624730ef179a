// The server-information request after the game page gave its parameters, and its answer:
// player name, server name and list, log-off and IM addresses into ServerInfo, the title bar and
// the change-server window.
#include "launcher/server/server_info.h"

#include "common/digest.h"
#include "common/log.h"
#include "common/log_url.h"
#include "common/memory.h"
#include "common/string_encoding.h"
#include "launcher/core/download_slot.h"
#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_core.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/core/launcher_state.h"
#include "launcher/server/cookies.h"
#include "launcher/server/page_key.h"
#include "launcher/server/server_answer.h"
#include "launcher/startup/browser_data.h"
#include "platform/file.h"
#include "ui/skin/command_list.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"
#include "ui/skin/title_bar_item.h"

#include <string>
#include <string_view>

namespace Vexel {

namespace {

// The request settings, in setInfoServer's order.
enum InfoServerSetting { _URL_TEMPLATE, _KEY_NAME, _ALT_KEY_NAME, _STATUS_KEY, _OK_VALUE, _SIGN_TEMPLATE };

constexpr int _ITEM_SERVER_NAME = 1013;
constexpr int _SERVER_NAME_LABEL = 0;
// The sign template is hashed as at most this many UTF-8 bytes.
constexpr _dword _MAX_SIGN_TEXT = 1024;
constexpr const char16_t* _INSTALLER_FILE = u"vexelsetup.exe";

// The game page the last request was made for, and the address asked.
String sPageURL;
String sRequestURL;
// Counts the requests: a cookie answer for an older one starts nothing.
_dword sRequestCount = 0;

String SettingOf(const LauncherState& state, InfoServerSetting setting)
{
    return state.mInfoServer[setting];
}

String KeyOf(const LauncherState& state, StringPtr url)
{
    return PageKey(url, SettingOf(state, _KEY_NAME), SettingOf(state, _ALT_KEY_NAME));
}

void UpdateItem(const LauncherState& state, int id, StringPtr url, StringPtr label, _byte showMask)
{
    if (MainWindow* main = state.mMainWindow)
        main->UpdateTitleBarItem(id, url, label, showMask);
}

void RepaintTitleBar(LauncherContext& context)
{
    MainWindow* main = context.mState.mMainWindow;
    if (main != _null && main->mWindow != 0)
        context.mWindows.Send(main->mWindow, _MSG_NC_PAINT, 1, 0);
}

FrameWindow* ServerWindow(const LauncherState& state)
{
    FrameWindow* frame = state.mFrames[_FRAME_SERVER];
    return frame != _null && frame->mWindow != 0 ? frame : _null;
}

void OpenIMWindow(const LauncherState& state, StringPtr url)
{
    UpdateItem(state, _CMD_IM, url, u"", _SHOW_NEVER);
    ToggleIMWindow(url, state.mPrompts[_PROMPT_MESSAGES]);
}

void FillTitleBarAndServerWindow(LauncherContext& context)
{
    const LauncherState& state = context.mState;
    const ServerInfo& info = context.mCore.mServerInfo;
    if (info.mImFlag == u"1" && !info.mImURL.IsEmpty())
        OpenIMWindow(state, info.mImURL);
    UpdateItem(state, _CMD_USER, u"", info.mUserName, _SHOW_ALWAYS);
    FrameWindow* frame = ServerWindow(state);
    if (frame != _null)
        frame->SetLabelText(_SERVER_NAME_LABEL, info.mServerName);
    UpdateItem(state, _CMD_DROP_DOWN, u"", u"", _SHOW_ALWAYS);
    if (!info.mServerName.IsEmpty())
        UpdateItem(state, _ITEM_SERVER_NAME, u"", info.mServerName, _SHOW_ALWAYS);
    if (frame == _null || frame->mComboBoxes.Length() == 0)
        return;
    FrameComboBox& list = frame->mComboBoxes[0];
    list.mItems.Clear();
    int selection = -1;
    for (_dword i = 0; i < info.mServerNames.Length(); i++) {
        list.mItems.Append(info.mServerNames[i]);
        if (selection < 0 && info.mServerNames[i] == info.mServerName)
            selection = int(i);
    }
    list.mSelection = selection >= 0 ? selection : (list.mItems.Length() != 0 ? 0 : -1);
    frame->mWindows->Invalidate(frame->mWindow);
}

void ShortAnswer(LauncherContext& context, const ServerAnswer& answer, std::string_view reply)
{
    const LauncherState& state = context.mState;
    ServerInfo& info = context.mCore.mServerInfo;
    info.mStatus = answer.Plain(SettingOf(state, _STATUS_KEY), false);
    if (info.mStatus != SettingOf(state, _OK_VALUE))
        return;
    ServerAnswer inner;
    inner.Parse(FirstInnerObject(reply));
    info.mImURL = inner.Plain(state.mImURLKey, false);
    if (!info.mImURL.IsEmpty())
        OpenIMWindow(state, info.mImURL);
    RepaintTitleBar(context);
}

// The server list from the raw reply, built once.
void ReadServerList(LauncherContext& context, std::string_view reply)
{
    const LauncherState& state = context.mState;
    ServerInfo& info = context.mCore.mServerInfo;
    String pageKey = KeyOf(state, sPageURL);
    bool listed = false;
    for (std::string_view entry : ServerListEntries(reply)) {
        if (entry.size() > _MAX_SERVER_ENTRY) {
            TraceLog(u"[MC] Server list entry of %u bytes skipped", unsigned(entry.size()));
            continue;
        }
        ServerAnswer server;
        server.Parse(entry);
        String name = server.NameForm(state.mListNameKey, false);
        String url = server.Plain(state.mListURLKey, false);
        if (name.IsEmpty() || url.IsEmpty())
            continue;
        info.mServerNames.Append(name);
        info.mServerURLs.Append(url);
        if (KeyOf(state, url) == pageKey)
            info.mServerName = name;
        if (info.mServerName == name)
            listed = true;
    }
    if (!listed && !info.mServerName.IsEmpty()) {
        info.mServerNames.Append(info.mServerName);
        info.mServerURLs.Append(sPageURL);
    }
}

void FullAnswer(LauncherContext& context, const ServerAnswer& answer, std::string_view reply)
{
    const LauncherState& state = context.mState;
    ServerInfo& info = context.mCore.mServerInfo;
    info.mStatus = answer.Plain(SettingOf(state, _STATUS_KEY), false);
    if (info.mStatus != SettingOf(state, _OK_VALUE)) {
        if (info.mServerNames.Length() != 0) {
            UpdateItem(state, _CMD_USER, u"", u"", _SHOW_ALWAYS);
            UpdateItem(state, _CMD_DROP_DOWN, u"", u"", _SHOW_ALWAYS);
        }
        return;
    }
    bool inData = false;
    if (state.mImFlagKey.IsEmpty()) {
        info.mImFlag = u"1";
        inData = answer.HasData();
    } else
        info.mImFlag = answer.Plain(state.mImFlagKey, false);
    info.mImURL = answer.Plain(state.mImURLKey, inData);
    info.mUserName = answer.NameForm(state.mUserNameKey, inData);
    if (info.mServerName.IsEmpty())
        info.mServerName = answer.NameForm(state.mServerNameKey, inData);
    info.mLogoffURL = answer.Plain(state.mLogoffKey, inData);
    if (info.mServerNames.Length() == 0)
        ReadServerList(context, reply);
    else {
        String pageKey = KeyOf(state, sPageURL);
        for (_dword i = 0; i < info.mServerURLs.Length() && i < info.mServerNames.Length(); i++) {
            if (KeyOf(state, info.mServerURLs[i]) == pageKey) {
                info.mServerName = info.mServerNames[i];
                break;
            }
        }
    }
    FillTitleBarAndServerWindow(context);
    RepaintTitleBar(context);
}

void ReadAnswer(LauncherContext& context, DownloadSlot& slot)
{
    if (slot.mBuffer.Size() == 0)
        return;
    std::string_view reply(reinterpret_cast<const char*>(slot.mBuffer.Data()), slot.mBuffer.Size());
    // The answer carries the session's addresses and keys: only its size goes to the log.
    TraceLog(u"[MC] Server data: %u bytes", unsigned(reply.size()));
    ServerAnswer answer;
    answer.Parse(reply);
    if (!SettingOf(context.mState, _SIGN_TEMPLATE).IsEmpty() && context.mState.mUserNameKey.IsEmpty()) {
        ShortAnswer(context, answer, reply);
        // The short answer is read once.
        slot.mBuffer.Clear();
    } else
        FullAnswer(context, answer, reply);
}

// The signature: MD5 over the sign template with the key in place, as 32 lower-case digits.
String SignOf(StringPtr signTemplate, StringPtr keyPlaceholder, StringPtr key)
{
    String text(signTemplate);
    text.Replace(keyPlaceholder, key);
    char bytes[_MAX_SIGN_TEXT + 1] = {};
    _dword length = 0;
    StringEncoding::UnicodeToUTF8(bytes, _MAX_SIGN_TEXT + 1, text.Text(), -1, &length);
    return MD5Text(MD5(bytes, length));
}

} // namespace

String ServerInfoRequestURL(const LauncherState& state, StringPtr pageURL)
{
    String url = SettingOf(state, _URL_TEMPLATE);
    String keyName = SettingOf(state, _KEY_NAME);
    String signTemplate = SettingOf(state, _SIGN_TEMPLATE);
    String key;
    String placeholder = String(u"{") + keyName + u"}";
    if (!keyName.IsEmpty()) {
        key = PageKey(pageURL, keyName, SettingOf(state, _ALT_KEY_NAME));
        if (!signTemplate.IsEmpty() && !key.StartsWith(u"S"))
            key = String(u"S") + key;
        url.Replace(placeholder, key);
    }
    if (!signTemplate.IsEmpty())
        url.Replace(u"{sign}", SignOf(signTemplate, placeholder, key));
    return url;
}

void RequestServerInfo(LauncherContext& context, StringPtr pageURL)
{
    String urlTemplate = SettingOf(context.mState, _URL_TEMPLATE);
    if (urlTemplate.IsEmpty())
        return;
    sPageURL = pageURL;
    DownloadSlot& slot = SharedDownloadSlot();
    ResetSlot(slot);
    slot.mKind = _SLOT_SERVER_INFO;
    String url = ServerInfoRequestURL(context.mState, pageURL);
    _dword request = ++sRequestCount;
    // The browser's cookie store answers later; until then the slot has no download, which its
    // poll takes for "not done yet".
    QueryCookiesFor(context.mWindows, BrowserCookieFile(context.mState.mAppName), urlTemplate, [url, request](StringPtr cookies) {
        DownloadSlot& slot = SharedDownloadSlot();
        if (request != sRequestCount || slot.mKind != _SLOT_SERVER_INFO || slot.mDownload != _null)
            return;
        sRequestURL = url;
        TraceLog(u"[MC] Start download server info from %ls", LogURL(url).Text());
        StartSlot(slot, url, _SLOT_SERVER_INFO, u"", cookies, _MAX_SERVER_ANSWER);
    });
}

void PollServerInfo(LauncherContext& context)
{
    DownloadSlot& slot = SharedDownloadSlot();
    if (!PollSlot(slot, context.mWindows.Now()))
        return;
    TraceLog(u"[MC] Server data done");
    if (slot.mOversize.load())
        TraceLog(u"[MC] Server data from %ls refused: more than %u bytes", LogURL(sRequestURL).Text(),
                 unsigned(_MAX_SERVER_ANSWER));
    ReadAnswer(context, slot);
    const String& pluginURL = context.mState.mPluginURL;
    if (pluginURL.IsEmpty())
        return;
    if (FileExists(_INSTALLER_FILE)) {
        TraceLog(u"[MC] Plugin file exists %ls", _INSTALLER_FILE);
        return;
    }
    TraceLog(u"[MC] Start download plugin from %ls", LogURL(pluginURL).Text());
    StartSlot(slot, pluginURL, _SLOT_PLUGIN_INSTALLER, _INSTALLER_FILE);
}

} // namespace Vexel
