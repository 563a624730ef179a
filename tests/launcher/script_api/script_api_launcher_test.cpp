#include "launcher/launcher_fixture.h"
#include "launcher/script_api/vexel_launcher_button.h"

#include "platform/key_store.h"

#include <cstdlib>

using namespace VexelTest;

TEST_F(LauncherTest, PropertiesStartAtTheirDefaults)
{
    EXPECT_EQ(RunNumber("return _launcher.width"), 1200);
    EXPECT_EQ(RunNumber("return _launcher.height"), 900);
    EXPECT_EQ(RunNumber("return _launcher.appSize"), 900);
    EXPECT_EQ(RunNumber("return _launcher.appTimeout"), 3000);
    EXPECT_EQ(RunText("return tostring(_launcher.resizable)"), "true");
    EXPECT_EQ(RunText("return tostring(_launcher.maximAtStart)"), "false");
    EXPECT_EQ(mState.mWindowFlags, 0x71u);
    EXPECT_EQ(RunNumber("return _launcher.screenWidth"), mWindows.ScreenRect().Width());
    EXPECT_GT(RunNumber("return _launcher.tick"), 0);
}

TEST_F(LauncherTest, TypeConstantsAgreeOnClassAndInstance)
{
    EXPECT_EQ(RunNumber("return _launcher.typeid"), 29);
    EXPECT_EQ(RunNumber("return _Launcher.typeid"), 29);
    EXPECT_EQ(RunText("return _launcher.typestr .. '/' .. _Launcher.typestr"), "_Launcher/_Launcher");
    EXPECT_EQ(RunNumber("return _LauncherButton.new().typeid"), 30);
    EXPECT_EQ(RunNumber("return _LauncherButton.typeid"), 30);
    EXPECT_EQ(RunText("return _LauncherButton.new().typestr"), "_LauncherButton");
}

TEST_F(LauncherTest, PropertiesWriteTheState)
{
    Run("_launcher.title = 'Game'; _launcher.appName = 'game'; _launcher.width = 1024\n"
        "_launcher.height = 700; _launcher.useCurrentPath = true; _launcher.appAutoStart = true\n"
        "_launcher.passArgs = '/x'; _launcher.appTimeout = 50; _launcher.maximAtStart = true");
    ASSERT_EQ(LastError(), "");
    EXPECT_EQ(Text(mState.mTitle), "Game");
    EXPECT_EQ(Text(mState.mAppName), "game");
    EXPECT_EQ(mState.mWidth, 1024);
    EXPECT_EQ(mState.mHeight, 700);
    EXPECT_TRUE(mState.mUseCurrentPath);
    EXPECT_TRUE(mState.mAppAutoStart);
    EXPECT_EQ(Text(mState.mPassArgs), "/x");
    EXPECT_EQ(mState.mAppTimeout, 50);
    EXPECT_EQ(mState.mWindowFlags, 0x171u);
    EXPECT_EQ(RunText("return _launcher.title .. _launcher.appName"), "Gamegame");

    // The operator's extra page origins: blank-, comma- or semicolon-separated, replaced whole.
    Run("_launcher.pageOrigins = ' https://ads.example.test, http://127.0.0.2:8080;;http://cdn.test '");
    ASSERT_EQ(LastError(), "");
    ASSERT_EQ(mState.mPageOrigins.Length(), 3u);
    EXPECT_EQ(Text(mState.mPageOrigins[1]), "http://127.0.0.2:8080");
    EXPECT_EQ(RunText("return _launcher.pageOrigins"), "https://ads.example.test http://127.0.0.2:8080 http://cdn.test");
    Run("_launcher.pageOrigins = ''");
    EXPECT_EQ(mState.mPageOrigins.Length(), 0u);
}

TEST_F(LauncherTest, ResizableFalseSetsTheNotResizableBit)
{
    Run("_launcher.resizable = false");
    EXPECT_EQ(mState.mWindowFlags & Vexel::_FLAG_NOT_RESIZABLE, Vexel::_FLAG_NOT_RESIZABLE);
    EXPECT_EQ(RunText("return tostring(_launcher.resizable)"), "false");
    Run("_launcher.resizable = true");
    EXPECT_EQ(mState.mWindowFlags, 0x71u);
}

TEST_F(LauncherTest, MainWindowPropertiesNeedTheRecord)
{
    Run("_launcher.borderColor = 0x7F123456; _launcher.borderWidth = 3; _launcher.titleColor = 0xFF8000\n"
        "_launcher.titleFont = 'Sans'");
    EXPECT_EQ(mMainWindow.mBorderColor, 0x123456u);
    EXPECT_EQ(RunNumber("return _launcher.borderColor"), 0x123456);
    EXPECT_EQ(mMainWindow.mBorderWidth, 3);
    EXPECT_EQ(mMainWindow.mTitleColor, 0xFF8000u);
    EXPECT_EQ(Text(mMainWindow.mTitleFont), "Sans");

    mState.mMainWindow = nullptr;
    Run("_launcher.borderWidth = 9; _launcher.titleFont = 'Other'");
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(mMainWindow.mBorderWidth, 3);
    EXPECT_EQ(RunText("return _launcher.titleFont .. ':' .. _launcher.borderColor .. ':' .. _launcher.titleColor"),
              ":0:0");
}

// The button's native object, through the global the script left it in.
static Vexel::VexelLauncherButton* GlobalButton(Vexel::LuaScriptManager& manager, const char* name)
{
    auto* object = static_cast<Vexel::ScriptObject*>(manager.GetField(nullptr, name).GetPointer());
    return dynamic_cast<Vexel::VexelLauncherButton*>(object);
}

TEST_F(LauncherTest, OnClickStoresOnlyFunctions)
{
    Run("btn = _LauncherButton.new(); clicked = nil\n"
        "btn.onClick = function(self) clicked = self end");
    Vexel::VexelLauncherButton* button = GlobalButton(*mManager, "btn");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(RunText("return tostring(btn.onClick)"), "nil") << "onClick is write-only";
    ASSERT_TRUE(button->Click());
    EXPECT_EQ(RunText("return tostring(clicked == btn)"), "true") << "the handler gets the button";

    Run("btn.onClick = {}");
    EXPECT_FALSE(button->HasClickHandler()) << "a table replaces the handler with none";
    Run("clicked = nil");
    EXPECT_FALSE(button->Click());
    EXPECT_EQ(RunText("return tostring(clicked)"), "nil");

    Run("function btn.onClick() clicked = 'method form' end");
    ASSERT_TRUE(button->Click());
    EXPECT_EQ(RunText("return clicked"), "method form");
}

TEST_F(LauncherTest, StoringMethodsChainAndKeepValues)
{
    Run("_launcher:startGame('http://127.0.0.1/game'):setExitURL('http://127.0.0.1/exit'):setExitURL('')\n"
        ":setKickFunc('kick'):setKickFunc(''):checkMC('http://127.0.0.1/mc', 'http://127.0.0.1/md5')\n"
        ":setupPlugin('http://127.0.0.1/plugin'):reportChannel('http://127.0.0.1/ch')\n"
        ":setCleanCachePrompt('Clean', 'Sure?'):setPrompts('', 'Chat', '', 'Again?')\n"
        ":setInfoServer('u', 'k', 's', 'st', '0', 'sign'):setIMTitleBg('im_bg.png')\n"
        ":setIMParams(1, 2, 300, 400, 0xFF0000, 0x00FF00, 'Sans', ' - chat')\n"
        ":setIMCloseButton('im_close.png', 'im_closehover.png', 3, 4)\n"
        ":setMinSize(800, 600):setCustomMenuBarMargins(1, 2, 3, 4)\n"
        ":enableMaxButton(false):enableMinButton(false):enableSystemButton(true)");
    ASSERT_EQ(LastError(), "");
    EXPECT_EQ(mState.mMcType, Vexel::McType::_WEB_GAME);
    EXPECT_EQ(Text(mState.mStartURL), "http://127.0.0.1/game");
    EXPECT_EQ(Text(mState.mExitURL), "http://127.0.0.1/exit") << "an empty URL leaves it";
    EXPECT_EQ(Text(mState.mKickFunc), "kick");
    EXPECT_EQ(Text(mState.mMcURL), "http://127.0.0.1/mc");
    EXPECT_EQ(Text(mState.mMcDigestURL), "http://127.0.0.1/md5");
    EXPECT_EQ(Text(mState.mPluginURL), "http://127.0.0.1/plugin");
    EXPECT_EQ(Text(mState.mChannelURL), "http://127.0.0.1/ch");
    EXPECT_EQ(Text(mState.mCleanCaption), "Clean");
    EXPECT_EQ(Text(mState.mCleanText), "Sure?");
    EXPECT_FALSE(mState.mPrompts[Vexel::_PROMPT_QUIT].IsEmpty()) << "an empty prompt keeps the default";
    EXPECT_EQ(Text(mState.mPrompts[Vexel::_PROMPT_MESSAGES]), "Chat");
    EXPECT_EQ(Text(mState.mPrompts[Vexel::_PROMPT_SAME_SERVER]), "Again?");
    EXPECT_EQ(Text(mState.mInfoServer[0]), "u");
    EXPECT_EQ(Text(mState.mInfoServer[5]), "sign");
    EXPECT_EQ(Text(mState.mImTitleBack), "im_bg.png");
    EXPECT_EQ(mState.mImWidth, 300);
    EXPECT_EQ(mState.mImBorderColor, 0xFF0000);
    EXPECT_EQ(Text(mState.mImTitleSuffix), " - chat");
    EXPECT_EQ(Text(mState.mImCloseHover), "im_closehover.png");
    EXPECT_EQ(mState.mImCloseRight, 3);
    EXPECT_EQ(mState.mImCloseTop, 4);
    EXPECT_EQ(mMainWindow.mMinWidth, 800);
    EXPECT_EQ(mMainWindow.mMenuGap, 4);
    EXPECT_EQ(mState.mWindowFlags, 0x11u);
}

TEST_F(LauncherTest, UrlListsAccumulateInCallOrder)
{
    Run("_launcher:setFrameURLs('a', 'b'):setFrameURLs('', 'c', 'd'):setQuietURLs('q')");
    ASSERT_EQ(mState.mFrameURLs.Length(), 4u);
    EXPECT_EQ(Text(mState.mFrameURLs[0]), "a");
    EXPECT_EQ(Text(mState.mFrameURLs[1]), "b");
    EXPECT_EQ(Text(mState.mFrameURLs[2]), "c");
    EXPECT_EQ(Text(mState.mFrameURLs[3]), "d");
    ASSERT_EQ(mState.mQuietURLs.Length(), 1u);
    EXPECT_EQ(Text(mState.mQuietURLs[0]), "q");
}

TEST_F(LauncherTest, FileOperationsTrimTheirPath)
{
    Run("_launcher:copyTo('  /opt/game/launcher \\t')");
    EXPECT_EQ(mState.mFileOp, Vexel::FileOperation::_COPY);
    EXPECT_EQ(Text(mState.mFileOpPath), "/opt/game/launcher");
    Run("_launcher:deleteFile(' old file ')");
    EXPECT_EQ(mState.mFileOp, Vexel::FileOperation::_DELETE);
    EXPECT_EQ(Text(mState.mFileOpPath), "old file");
}

TEST_F(LauncherTest, AbortAndMethodsWithoutSelfDoNothingElse)
{
    Run("_launcher.abort()");
    EXPECT_FALSE(mState.mAborted) << "a call without ':' does nothing";
    Run("_launcher:abort()");
    EXPECT_TRUE(mState.mAborted);
}

TEST_F(LauncherTest, GetIniValueReadsTheFile)
{
    TempDir dir;
    std::string ini = dir.Write("game.ini", "[Main]\r\nServer=s12\r\n");
    EXPECT_EQ(RunText("return _launcher:getIniValue('" + ini + "', 'main', 'server')"), "s12");
    EXPECT_EQ(RunText("return _launcher:getIniValue('" + ini + "', 'main', 'none')"), "");
    EXPECT_EQ(RunText("return _launcher:getIniValue('" + (dir / "missing.ini") + "', 'main', 'server')"), "");
}

TEST_F(LauncherTest, DownloadStoresTheHallOnlyWhenItsKeyIsMissing)
{
    TempDir dir;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old != nullptr ? old : "";
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    Run("_launcher:download('http://127.0.0.1/hall.exe', '/silent', 'Software\\\\Hall')");
    EXPECT_EQ(Text(mState.mHallURL), "http://127.0.0.1/hall.exe");
    EXPECT_EQ(Text(mState.mHallArgs), "/silent");

    mState.mHallURL.Clear();
    ASSERT_TRUE(Vexel::CreateKey(Vexel::KeyRoot::_CURRENT_USER, u"Software\\Hall"));
    Run("_launcher:download('http://127.0.0.1/hall.exe', '/silent', 'Software\\\\Hall')");
    EXPECT_EQ(Text(mState.mHallURL), "") << "an installed hall is not fetched again";
    if (old != nullptr)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(LauncherTest, StandardMenusEnterTheCommandList)
{
    Run("_launcher:addGameMenu('Game', 0, false):addURLMenu(7, 'Forum', 'http://127.0.0.1/forum', 0, true)\n"
        ":addURLMenu(1001, 'Refused', 'http://127.0.0.1/x', 0, false):addRefreshMenu('Refresh', 0, false)\n"
        ":addShortcutMenu('Shortcut', 'http://127.0.0.1/s', 0, false):addClearMenu('Clean', 0, true)");
    ASSERT_EQ(LastError(), "");
    const Vexel::Array<Vexel::CommandEntry>& entries = mState.mCommands.Entries();
    ASSERT_EQ(entries.Length(), 5u) << "a URL menu with an id above 1000 enters nothing";
    const int ids[] = {Vexel::_CMD_GAME, 7, Vexel::_CMD_REFRESH, Vexel::_CMD_SHORTCUT, Vexel::_CMD_CLEAN};
    for (unsigned i = 0; i < 5; i++) {
        EXPECT_EQ(entries[i].mId, ids[i]);
        EXPECT_FALSE(entries[i].mCustom);
    }
    EXPECT_EQ(Text(entries[1].mURL), "http://127.0.0.1/forum");
    EXPECT_TRUE(entries[1].mRightJustify);
    EXPECT_EQ(Text(entries[3].mURL), "http://127.0.0.1/s");
    EXPECT_TRUE(entries[4].mRightJustify);
}
