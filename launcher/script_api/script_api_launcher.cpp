// Script-facing thunks of `_launcher` and its buttons. They convert arguments and store them in
// LauncherState or the main window's record; the core acts on the stored values later.
#include "launcher/script_api/script_api_launcher.h"

#include "common/clock.h"
#include "common/engine_globals.h"
#include "common/string_formatter.h"
#include "common/text_buffer.h"
#include "common/variable.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/core/launcher_state.h"
#include "launcher/install/install_files.h"
#include "launcher/script_api/script_api_launcher_windows.h"
#include "launcher/script_api/script_api_registrar.h"
#include "launcher/script_api/script_check_notes.h"
#include "launcher/script_api/vexel_launcher.h"
#include "launcher/script_api/vexel_launcher_actions.h"
#include "launcher/script_api/vexel_launcher_button.h"
#include "launcher/stages/stage_machine.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/key_store.h"
#include "platform/system_info.h"
#include "script/native_thunk.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"
#include "ui/window_system/window_system.h"

namespace Vexel {

namespace {

void SetFlag(VexelLauncher* self, _dword bit, bool on)
{
    if (on)
        self->State().mWindowFlags |= bit;
    else
        self->State().mWindowFlags &= ~bit;
}

void AppendNonEmpty(Array<String>& list, StringPtr text)
{
    if (!text.IsEmpty())
        list.Append(String(text));
}

void AssignNonEmpty(String& target, StringPtr text)
{
    if (!text.IsEmpty())
        target = text;
}

void AddTypeConstants(IScriptManager& manager, int typeId, StringPtr typeName)
{
    Variable id(u"", Variable::_TYPE_INT32);
    id.SetInteger(typeId);
    Variable name(u"", Variable::_TYPE_TEXT);
    name.SetText(typeName);
    for (bool isStatic : {true, false}) {
        manager.AddConstant("typeid", id, isStatic);
        manager.AddConstant("typestr", name, isStatic);
    }
}

// Properties.

String ExeName(VexelLauncher* self) { return self->State().mExeName; }
String Cmd(VexelLauncher* self) { return self->State().mCmd; }
std::int32_t ScreenWidth(VexelLauncher* self) { return self->Windows().ScreenRect().Width(); }
std::int32_t ScreenHeight(VexelLauncher* self) { return self->Windows().ScreenRect().Height(); }
double Tick(VexelLauncher*) { return double(GetTickMilliseconds()); }
String AppName(VexelLauncher* self) { return self->State().mAppName; }
void SetAppName(VexelLauncher* self, StringPtr value) { self->State().mAppName = value; }
String Title(VexelLauncher* self) { return self->State().mTitle; }
void SetTitle(VexelLauncher* self, StringPtr value) { self->State().mTitle = value; }
String TitleFont(VexelLauncher* self) { return self->Main() != _null ? self->Main()->mTitleFont : String(); }
void SetTitleFont(VexelLauncher* self, StringPtr value)
{
    if (self->Main() != _null)
        self->Main()->mTitleFont = value;
}
std::uint32_t TitleColor(VexelLauncher* self) { return self->Main() != _null ? self->Main()->mTitleColor : 0; }
void SetTitleColor(VexelLauncher* self, std::uint32_t value)
{
    if (self->Main() != _null)
        self->Main()->mTitleColor = value;
}
std::int32_t BorderWidth(VexelLauncher* self) { return self->Main() != _null ? self->Main()->mBorderWidth : 0; }
void SetBorderWidth(VexelLauncher* self, std::int32_t value)
{
    if (self->Main() != _null)
        self->Main()->mBorderWidth = value;
}
std::int32_t BorderColor(VexelLauncher* self) { return self->Main() != _null ? std::int32_t(self->Main()->mBorderColor) : 0; }
void SetBorderColor(VexelLauncher* self, std::int32_t value)
{
    if (self->Main() != _null)
        self->Main()->mBorderColor = _dword(value) & 0xFFFFFF;
}
bool Resizable(VexelLauncher* self) { return (self->State().mWindowFlags & _FLAG_NOT_RESIZABLE) == 0; }
void SetResizable(VexelLauncher* self, bool value) { SetFlag(self, _FLAG_NOT_RESIZABLE, !value); }
std::int32_t Width(VexelLauncher* self) { return self->State().mWidth; }
void SetWidth(VexelLauncher* self, std::int32_t value) { self->State().mWidth = value; }
std::int32_t Height(VexelLauncher* self) { return self->State().mHeight; }
void SetHeight(VexelLauncher* self, std::int32_t value) { self->State().mHeight = value; }
bool MaximAtStart(VexelLauncher* self) { return (self->State().mWindowFlags & _FLAG_MAXIMISE_AT_START) != 0; }
void SetMaximAtStart(VexelLauncher* self, bool value) { SetFlag(self, _FLAG_MAXIMISE_AT_START, value); }
bool UseCurrentPath(VexelLauncher* self) { return self->State().mUseCurrentPath; }
void SetUseCurrentPath(VexelLauncher* self, bool value) { self->State().mUseCurrentPath = value; }
std::int32_t AppSize(VexelLauncher* self) { return self->State().mAppSize; }
void SetAppSize(VexelLauncher* self, std::int32_t value) { self->State().mAppSize = value; }
std::int32_t AppTimeout(VexelLauncher* self) { return self->State().mAppTimeout; }
void SetAppTimeout(VexelLauncher* self, std::int32_t value) { self->State().mAppTimeout = value; }
bool AppAutoStart(VexelLauncher* self) { return self->State().mAppAutoStart; }
void SetAppAutoStart(VexelLauncher* self, bool value) { self->State().mAppAutoStart = value; }
String PassArgs(VexelLauncher* self) { return self->State().mPassArgs; }
void SetPassArgs(VexelLauncher* self, StringPtr value) { self->State().mPassArgs = value; }
String PageOrigins(VexelLauncher* self)
{
    String text;
    for (const String& origin : self->State().mPageOrigins) {
        if (!text.IsEmpty())
            text += u" ";
        text += origin;
    }
    return text;
}
void SetPageOrigins(VexelLauncher* self, StringPtr value)
{
    Array<String> pieces;
    self->State().mPageOrigins.Clear();
    StringFormatter::Split(value, pieces, u" ,;\t\r\n", u"");
    for (const String& piece : pieces)
        AppendNonEmpty(self->State().mPageOrigins, piece);
}

// Methods, in registration order.

void Abort(VexelLauncher* self) { self->State().mAborted = true; }

void StartGame(VexelLauncher* self, StringPtr url)
{
    self->State().mMcType = McType::_WEB_GAME;
    self->State().mStartURL = url;
}

// An existing loader is kept unless replace is set; only a replaced one becomes the loader to run.
void SetLoader(VexelLauncher* self, StringPtr name, bool replace)
{
    if (name.IsEmpty())
        return;
    String target = LoaderTarget(self->State(), name, self->State().mUseCurrentPath);
    if (FileExists(target) && !replace)
        return;
    bool written = self->CheckOnly() || WriteLoaderResource(name, target);
    if (replace && written)
        self->State().mLoaderFile = target;
}

void StartLoader(VexelLauncher* self, StringPtr name, StringPtr p1, StringPtr p2, StringPtr p3, StringPtr p4,
                 StringPtr p5, StringPtr p6, StringPtr p7, StringPtr p8, StringPtr p9)
{
    if (name.IsEmpty())
        return;
    self->State().mMcType = McType::_LOADER;
    String target = LoaderTarget(self->State(), name, false);
    if (!self->CheckOnly())
        WriteLoaderResource(name, target);
    self->State().mLoaderFile = target;
    for (StringPtr parameter : {p1, p2, p3, p4, p5, p6, p7, p8, p9})
        AppendNonEmpty(self->State().mLoaderParams, parameter);
}

void SetMinSize(VexelLauncher* self, std::int32_t width, std::int32_t height)
{
    if (self->Main() == _null)
        return;
    self->Main()->mMinWidth = width;
    self->Main()->mMinHeight = height;
}

void SetCustomMenuBarMargins(VexelLauncher* self, std::int32_t top, std::int32_t left, std::int32_t right,
                             std::int32_t gap)
{
    if (self->Main() == _null)
        return;
    self->Main()->mMenuTop = top;
    self->Main()->mMenuLeft = left;
    self->Main()->mMenuRight = right;
    self->Main()->mMenuGap = gap;
}

void SetCleanCachePrompt(VexelLauncher* self, StringPtr caption, StringPtr text)
{
    self->State().mCleanCaption = caption;
    self->State().mCleanText = text;
}

void SetPrompts(VexelLauncher* self, StringPtr quit, StringPtr messages, StringPtr bossKey, StringPtr sameServer)
{
    AssignNonEmpty(self->State().mPrompts[_PROMPT_QUIT], quit);
    AssignNonEmpty(self->State().mPrompts[_PROMPT_MESSAGES], messages);
    AssignNonEmpty(self->State().mPrompts[_PROMPT_BOSS_KEY], bossKey);
    AssignNonEmpty(self->State().mPrompts[_PROMPT_SAME_SERVER], sameServer);
}

String GetIniValue(VexelLauncher*, StringPtr file, StringPtr section, StringPtr key)
{
    TextBuffer text;
    String value;
    if (ReadFileToBuffer(text, file))
        text.FindIniValue(section, key, value);
    return value;
}

void EnableMaxButton(VexelLauncher* self, bool on) { SetFlag(self, _FLAG_MAXIMISE_BUTTON, on); }
void EnableMinButton(VexelLauncher* self, bool on) { SetFlag(self, _FLAG_MINIMISE_BUTTON, on); }
void EnableSystemButton(VexelLauncher* self, bool on) { SetFlag(self, _FLAG_SYSTEM_BUTTON, on); }

// Standard menu entries: the order argument is the entry's bitmap resource (0 for a text item),
// the flag puts it at the right end of the menu bar.
void AddStandardMenu(VexelLauncher* self, int id, StringPtr caption, StringPtr url, std::int32_t bitmap,
                     bool rightJustify)
{
    self->State().mCommands.Register(id, caption, url, bitmap, rightJustify, false);
}

void AddGameMenu(VexelLauncher* self, StringPtr caption, std::int32_t order, bool flag)
{
    AddStandardMenu(self, _CMD_GAME, caption, u"", order, flag);
}

// Ids above 1000 belong to the fixed commands; a URL menu cannot take one.
void AddURLMenu(VexelLauncher* self, std::int32_t id, StringPtr caption, StringPtr url, std::int32_t order, bool flag)
{
    if (id <= _CMD_GAME)
        AddStandardMenu(self, id, caption, url, order, flag);
}

void AddRefreshMenu(VexelLauncher* self, StringPtr caption, std::int32_t order, bool flag)
{
    AddStandardMenu(self, _CMD_REFRESH, caption, u"", order, flag);
}

void AddClearMenu(VexelLauncher* self, StringPtr caption, std::int32_t order, bool flag)
{
    AddStandardMenu(self, _CMD_CLEAN, caption, u"", order, flag);
}

void AddShortcutMenu(VexelLauncher* self, StringPtr caption, StringPtr url, std::int32_t order, bool flag)
{
    AddStandardMenu(self, _CMD_SHORTCUT, caption, url, order, flag);
}

void SetFrameURLs(VexelLauncher* self, StringPtr a, StringPtr b, StringPtr c, StringPtr d)
{
    for (StringPtr url : {a, b, c, d})
        AppendNonEmpty(self->State().mFrameURLs, url);
}

void SetExitURL(VexelLauncher* self, StringPtr url)
{
    if (!url.IsEmpty())
        NoteScriptProblem(u"an exit address: closing the main window then opens that page instead of quitting, so "
                          u"the close button never ends the launcher");
    AssignNonEmpty(self->State().mExitURL, url);
}
void SetKickFunc(VexelLauncher* self, StringPtr name) { AssignNonEmpty(self->State().mKickFunc, name); }

void SetQuietURLs(VexelLauncher* self, StringPtr a, StringPtr b, StringPtr c, StringPtr d)
{
    for (StringPtr url : {a, b, c, d})
        AppendNonEmpty(self->State().mQuietURLs, url);
}

void SetupPlugin(VexelLauncher* self, StringPtr url) { self->State().mPluginURL = url; }

void SetIMParams(VexelLauncher* self, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                 std::int32_t borderColor, std::int32_t titleColor, StringPtr font, StringPtr titleSuffix)
{
    LauncherState& state = self->State();
    state.mImX = x;
    state.mImY = y;
    state.mImWidth = width;
    state.mImHeight = height;
    state.mImBorderColor = borderColor;
    state.mImTitleColor = titleColor;
    state.mImFont = font;
    state.mImTitleSuffix = titleSuffix;
}

void SetIMTitleBg(VexelLauncher* self, StringPtr image) { self->State().mImTitleBack = image; }

// The offsets are measured from the right border (x) and the top border (y).
void SetIMCloseButton(VexelLauncher* self, StringPtr image, StringPtr hoverImage, std::int32_t x, std::int32_t y)
{
    self->State().mImCloseNormal = image;
    self->State().mImCloseHover = hoverImage;
    self->State().mImCloseRight = x;
    self->State().mImCloseTop = y;
}

void SetInfoServer(VexelLauncher* self, StringPtr urlTemplate, StringPtr keyName, StringPtr serverIdName,
                   StringPtr statusName, StringPtr successValue, StringPtr signTemplate)
{
    StringPtr values[_INFO_SERVER_COUNT] = {urlTemplate, keyName, serverIdName, statusName, successValue, signTemplate};
    for (int i = 0; i < _INFO_SERVER_COUNT; i++)
        self->State().mInfoServer[i] = values[i];
}

void CheckMC(VexelLauncher* self, StringPtr programURL, StringPtr digestURL)
{
    KeepCallPosition("checkMC");
    self->State().mMcURL = programURL;
    self->State().mMcDigestURL = digestURL;
}

void CopyTo(VexelLauncher* self, StringPtr path) { self->State().SetFileOperation(FileOperation::_COPY, path); }
void DeleteFile(VexelLauncher* self, StringPtr path) { self->State().SetFileOperation(FileOperation::_DELETE, path); }
String MACAddress(VexelLauncher*) { return GetMACAddress(); }
void ReportChannel(VexelLauncher* self, StringPtr url) { self->State().mChannelURL = url; }

// The hall installer is fetched only when its key is missing, i.e. the hall is not installed.
void Download(VexelLauncher* self, StringPtr url, StringPtr arguments, StringPtr key)
{
    if (KeyExists(KeyRoot::_CURRENT_USER, key))
        return;
    self->State().mHallURL = url;
    self->State().mHallArgs = arguments;
}

void CreateShortcutThunk(VexelLauncher* self, StringPtr name)
{
    self->State().mShortcutWanted = true;
    if (!self->CheckOnly())
        CreateShortcut(self->State(), name, u"");
}

void Browse(VexelLauncher* self, StringPtr url)
{
    if (!self->CheckOnly())
        OpenInBrowser(url);
}

void CleanCache(VexelLauncher* self)
{
    if (!self->CheckOnly())
        AskCleanCache(self->Context());
}

void SendMsg(VexelLauncher* self, std::uint32_t message, std::uint32_t wparam, std::int32_t lparam)
{
    if (!self->CheckOnly())
        SendLauncherMessage(self->Context(), message, _word(wparam), lparam);
}

void AddWebWindow(VexelLauncher* self, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                  StringPtr url, std::int32_t style, bool flag, std::uint32_t index)
{
    AddLauncherPage(self->Context(), x, y, width, height, url, style, flag, index);
}
bool CreatePlatformClientThunk(VexelLauncher* self, StringPtr arguments)
{
    return !self->CheckOnly() && CreatePlatformClient(arguments);
}

bool InstallPreloadPackThunk(VexelLauncher* self, StringPtr path) { return !self->CheckOnly() && InstallPreloadPack(self->Context(), path); }
void SetEnvironment(VexelLauncher*, StringPtr name, StringPtr value) { SetEnvironmentText(name, value); }

// The handler comes from the argument slot itself; the flag read here only satisfies the thunk.
void SetOnClick(VexelLauncherButton* button, bool) { button->StoreClickHandler(0); }

void RegisterLauncher(ScriptApiRegistrar& registrar)
{
    registrar.BeginClass(VexelLauncher::_CLASS_NAME, VexelLauncher::Create);
    if (IScriptManager* manager = registrar.Manager())
        AddTypeConstants(*manager, VexelLauncher::_TYPE_ID, u"_Launcher");

    registrar.ReadOnlyProperty("exeName", ExeName);
    registrar.ReadOnlyProperty("cmd", Cmd);
    registrar.ReadOnlyProperty("screenWidth", ScreenWidth);
    registrar.ReadOnlyProperty("screenHeight", ScreenHeight);
    registrar.ReadOnlyProperty("tick", Tick);
    registrar.Property("appName", AppName, SetAppName);
    registrar.Property("title", Title, SetTitle);
    registrar.Property("titleFont", TitleFont, SetTitleFont);
    registrar.Property("titleColor", TitleColor, SetTitleColor);
    registrar.Property("borderWidth", BorderWidth, SetBorderWidth);
    registrar.Property("borderColor", BorderColor, SetBorderColor);
    registrar.Property("resizable", Resizable, SetResizable);
    registrar.Property("width", Width, SetWidth);
    registrar.Property("height", Height, SetHeight);
    registrar.Property("maximAtStart", MaximAtStart, SetMaximAtStart);
    registrar.Property("useCurrentPath", UseCurrentPath, SetUseCurrentPath);
    registrar.Property("appSize", AppSize, SetAppSize);
    registrar.Property("appTimeout", AppTimeout, SetAppTimeout);
    registrar.Property("appAutoStart", AppAutoStart, SetAppAutoStart);
    registrar.Property("passArgs", PassArgs, SetPassArgs);
    // Optional: origins ("https://ads.example.com", blank- or comma-separated) whose frames may use
    // window.external and give the game's params, besides those of the addresses configured here.
    registrar.Property("pageOrigins", PageOrigins, SetPageOrigins);

    registrar.Method("abort", Abort);
    registrar.Method("startGame", StartGame);
    registrar.Method("setLoader", SetLoader);
    registrar.Method("startLoader", StartLoader);
    registrar.Method("setMinSize", SetMinSize);
    registrar.Method("newFrameWin", LauncherWindowsApi::NewFrameWin);
    registrar.Method("resize", LauncherWindowsApi::Resize);
    registrar.Method("setBackground", LauncherWindowsApi::SetBackground);
    registrar.Method("setBackgroundLogo", LauncherWindowsApi::SetBackgroundLogo);
    registrar.Method("setCustomTitleBarBackground", LauncherWindowsApi::SetCustomTitleBarBackground);
    registrar.Method("setCustomTitleBarIcon", LauncherWindowsApi::SetCustomTitleBarIcon);
    registrar.Method("setCustomMenuBarMargins", SetCustomMenuBarMargins);
    registrar.Method("setupRegion", LauncherWindowsApi::SetupRegion);
    registrar.Method("createShortcut", CreateShortcutThunk);
    registrar.Method("browse", Browse);
    registrar.Method("cleanCache", CleanCache);
    registrar.Method("sendMsg", SendMsg);
    registrar.Method("setCleanCachePrompt", SetCleanCachePrompt);
    registrar.Method("setPrompts", SetPrompts);
    registrar.Method("getIniValue", GetIniValue);
    registrar.Method("createPlatformClient", CreatePlatformClientThunk);
    registrar.Method("installPreloadPack", InstallPreloadPackThunk);
    registrar.Method("enableMaxButton", EnableMaxButton);
    registrar.Method("enableMinButton", EnableMinButton);
    registrar.Method("enableSystemButton", EnableSystemButton);
    registrar.Method("addCloseButton", LauncherWindowsApi::AddCloseButton);
    registrar.Method("addMinimizeButton", LauncherWindowsApi::AddMinimizeButton);
    registrar.Method("addComboBox", LauncherWindowsApi::AddComboBox);
    registrar.Method("addLabel", LauncherWindowsApi::AddLabel);
    registrar.Method("addCheckBox", LauncherWindowsApi::AddCheckBox);
    registrar.Method("addHotkeyBox", LauncherWindowsApi::AddHotkeyBox);
    registrar.Method("addProgressBar", LauncherWindowsApi::AddProgressBar);
    registrar.Method("addUserButton", LauncherWindowsApi::AddUserButton);
    registrar.Method("addWebWindow", AddWebWindow);
    registrar.Method("addGameMenu", AddGameMenu);
    registrar.Method("addURLMenu", AddURLMenu);
    registrar.Method("addRefreshMenu", AddRefreshMenu);
    registrar.Method("addClearMenu", AddClearMenu);
    registrar.Method("addShortcutMenu", AddShortcutMenu);
    registrar.Method("addCustomURLMenu", LauncherWindowsApi::AddCustomURLMenu);
    registrar.Method("addCustomGameMenu", LauncherWindowsApi::AddCustomGameMenu);
    registrar.Method("addCustomUserMenu", LauncherWindowsApi::AddCustomUserMenu);
    registrar.Method("addCustomDropDownMenu", LauncherWindowsApi::AddCustomDropDownMenu);
    registrar.Method("addCustomIMMenu", LauncherWindowsApi::AddCustomIMMenu);
    registrar.Method("addCustomBossMenu", LauncherWindowsApi::AddCustomLabelledMenu<_CMD_BOSS>);
    registrar.Method("addCustomRefreshMenu", LauncherWindowsApi::AddCustomLabelledMenu<_CMD_REFRESH>);
    registrar.Method("addCustomCleanMenu", LauncherWindowsApi::AddCustomCleanMenu);
    registrar.Method("addCustomCloseButton", LauncherWindowsApi::AddCustomCloseButton);
    registrar.Method("addCustomMaxButton", LauncherWindowsApi::AddCustomMaxButton);
    registrar.Method("addCustomRestoreButton", LauncherWindowsApi::AddCustomRestoreButton);
    registrar.Method("addCustomMinButton", LauncherWindowsApi::AddCustomMinButton);
    registrar.Method("addCustomTrayButton", LauncherWindowsApi::AddCustomTrayButton);
    registrar.Method("setEnvironment", SetEnvironment);
    registrar.Method("setFrameURLs", SetFrameURLs);
    registrar.Method("setExitURL", SetExitURL);
    registrar.Method("setKickFunc", SetKickFunc);
    registrar.Method("setQuietURLs", SetQuietURLs);
    registrar.Method("setupPlugin", SetupPlugin);
    registrar.Method("setIMParams", SetIMParams);
    registrar.Method("setIMTitleBg", SetIMTitleBg);
    registrar.Method("setIMCloseButton", SetIMCloseButton);
    registrar.Method("setInfoServer", SetInfoServer);
    registrar.Method("checkMC", CheckMC);
    registrar.Method("copyTo", CopyTo);
    registrar.Method("deleteFile", DeleteFile);
    registrar.Method("getMACAddress", MACAddress);
    registrar.Method("reportChannel", ReportChannel);
    registrar.Method("download", Download);
    registrar.EndClass();
}

void RegisterButton(ScriptApiRegistrar& registrar)
{
    registrar.BeginClass(VexelLauncherButton::_CLASS_NAME, VexelLauncherButton::Create);
    // Write-only: reading onClick yields nothing.
    if (IScriptManager* manager = registrar.Manager()) {
        AddTypeConstants(*manager, VexelLauncherButton::_TYPE_ID, u"_LauncherButton");
        void (*setter)(VexelLauncherButton*, bool) = SetOnClick;
        manager->AddProperty("onClick", _null, _null, reinterpret_cast<NativeHandle>(setter),
                             &NativeThunk::SetterThunk<VexelLauncherButton, bool>);
    }
    registrar.List("onClick", ScriptApiMember::_WRITE_ONLY, {"function"}, "");
    registrar.EndClass();
}

} // namespace

void RegisterLauncherScriptApi(IScriptManager& manager, LauncherContext& context, LauncherApiMode mode)
{
    VexelLauncher::UseContext(context, mode == LauncherApiMode::_CHECK);
    ScriptApiRegistrar registrar(&manager, _null);
    RegisterLauncher(registrar);
    RegisterButton(registrar);
    manager.NewGlobalObject("_launcher", VexelLauncher::_CLASS_NAME);
}

std::vector<ScriptApiMember> ListLauncherScriptApi()
{
    std::vector<ScriptApiMember> members;
    ScriptApiRegistrar registrar(_null, &members);
    RegisterLauncher(registrar);
    RegisterButton(registrar);
    return members;
}

void ReleaseLauncherFrames(LauncherState& state)
{
    for (int index = 0; index < _STATE_FRAME_COUNT; index++)
        ReleaseLauncherFrame(state, index);
}

void ReleaseLauncherFrame(LauncherState& state, int index)
{
    if (index < 0 || index >= _STATE_FRAME_COUNT)
        return;
    FrameWindow*& frame = state.mFrames[index];
    if (frame == _null)
        return;
    IScriptManager* manager = Globals().mScriptManager;
    for (FrameButton& button : frame->mButtons) {
        if (button.mButton == _null)
            continue;
        if (manager != _null)
            manager->ReleaseObject(button.mButton);
        delete button.mButton;
    }
    delete frame;
    frame = _null;
}

} // namespace Vexel
