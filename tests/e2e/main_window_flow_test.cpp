// What a player does from the main window once logged in and playing, against the demo site: the
// title bar's change-server item and the change-server window, the refresh item, the player's name
// in the title bar, the game's kick, and the close button with its quit question. Clicks land where the launcher lays its skin out (launcher_skin.h).
#include "e2e/e2e_paths.h"
#include "e2e/launcher_skin.h"
#include "e2e/player_session.h"
#include "ui/skin/command_list.h"

namespace VexelTest {
namespace {

// The demo site's servers, as the server information names them.
const std::string _SERVER_2 = "双线二服";
// The demo player the login page offers.
const std::string _PLAYER = "player";
constexpr int _SERVER_WINDOW = 1;  // the script's change-server frame window
constexpr int _GAME_PIXELS = 20000;

class MainWindowFlowTest : public PlayerSession {
protected:
    // The player logs in on the login page; the game draws on the first server and the server
    // information fills the title bar.
    void LogInAndPlay()
    {
        StartSite();
        ASSERT_TRUE(mSkin.Load(mLauncher.Program().string())) << mSkin.Error();
        ASSERT_TRUE(mLauncher.Start(mSite.Url(""), {"/noshortcut"}));
        XWindow login;
        ASSERT_TRUE(WaitForLoginWindow(login)) << mLauncher.Trace();
        XWindow page = LoginPage(login);
        ASSERT_TRUE(WaitForColour(page, _PAGE_BORDER, 500, "main-0-login")) << mLauncher.Trace();
        // The name field holds the demo player; Enter logs in.
        ASSERT_TRUE(ClickNameField(page)) << "the clicked login page never had the keyboard";
        PressKey("Return");
        ASSERT_TRUE(Eventually([&]() { return (mMain = MainWindow()).mId != 0; })) << mLauncher.Trace();
        ASSERT_TRUE(WaitForColour(mMain, _SKY_1, _GAME_PIXELS, "main-1-game"))
            << "the main window taken: \"" << mMain.mName << "\" " << mMain.mWidth << " x " << mMain.mHeight << " at "
            << mMain.mX << ", " << mMain.mY << "\n" << mLauncher.Trace();
        ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Server data done")) << mLauncher.Trace();
        // The script maximises the main window at start; the title bar is laid out for it then. It
        // fills the screen but for a window manager's panels.
        ASSERT_TRUE(Eventually([&]() {
            mMain = MainWindow();
            mArea = WorkArea();
            return mMain.mX == mArea.mX && mMain.mY == mArea.mY && mMain.mWidth == mArea.mWidth &&
                   mMain.mHeight == mArea.mHeight;
        })) << "the main window is " << mMain.mWidth << " x " << mMain.mHeight << " at " << mMain.mX << ", " << mMain.mY
            << "; the work area " << mArea.mWidth << " x " << mArea.mHeight << " at " << mArea.mX << ", " << mArea.mY;
        // What the server information put in the title bar.
        mSkin.UpdateItem(Vexel::_CMD_USER, _PLAYER, Vexel::_SHOW_ALWAYS);
        mSkin.UpdateItem(Vexel::_CMD_DROP_DOWN, "", Vexel::_SHOW_ALWAYS);
    }

    // Clicks the title-bar item (or window button) as the main window stands now.
    void ClickTitleBar(int id)
    {
        Vexel::WindowRect item;
        ASSERT_TRUE(mSkin.ItemRect(id, mMain, mArea.mWidth, mArea.mHeight, item)) << "item " << id << " is not drawn";
        Click(CentreX(item), CentreY(item));
    }

    // Waits for a visible window of the launcher of this size (0: any); id 0 when none came.
    XWindow WaitForWindow(int width, int height)
    {
        XWindow found;
        Eventually([&]() { return (found = FindWindow(mLauncher.Process().Pid(), width, height)).mId != 0; });
        return found;
    }

    // The game draws over all of its window: stars in its lower half too, soon after its sky shows
    // (a game given a window not laid out yet puts them all in a strip at the top).
    bool StarsOverTheWindow(const std::string& shot)
    {
        Picture picture;
        int half = mMain.mHeight / 2;
        return picture.Load(shot) && picture.Count(mMain.mX, mMain.mY + half, mMain.mWidth, half, _STAR, 40) > 0;
    }

    LauncherSkin mSkin;
    XWindow mMain;
    XWindow mArea;
};

TEST_F(MainWindowFlowTest, ThePlayerChangesServerAndRefreshesTheGame)
{
    ASSERT_NO_FATAL_FAILURE(LogInAndPlay());
    EXPECT_EQ(mLauncher.TraceCount("[MC] Loader loaded "), 1) << mLauncher.Trace();

    // The server item opens the change-server window, hanging right-aligned under it.
    ASSERT_NO_FATAL_FAILURE(ClickTitleBar(Vexel::_CMD_DROP_DOWN));
    const nlohmann::json* serverFrame = mSkin.Frame(_SERVER_WINDOW);
    ASSERT_NE(serverFrame, nullptr);
    XWindow servers = WaitForWindow((*serverFrame)["rect"][2], (*serverFrame)["rect"][3]);
    ASSERT_NE(servers.mId, 0u) << mLauncher.Trace();
    Vexel::WindowRect item;
    ASSERT_TRUE(mSkin.ItemRect(Vexel::_CMD_DROP_DOWN, mMain, mArea.mWidth, mArea.mHeight, item));
    EXPECT_EQ(servers.mX + servers.mWidth, item.mRight);
    EXPECT_EQ(servers.mY, item.mBottom);
    Shot("main-2-server-window");

    // The list drops down under its box with one line per server; the player takes the second.
    Vexel::WindowRect box = mSkin.FrameControl(_SERVER_WINDOW, "comboBoxes", 0, servers);
    Click(CentreX(box), CentreY(box));
    XWindow list = WaitForWindow(box.Width(), 0);
    ASSERT_NE(list.mId, 0u) << mLauncher.Trace();
    EXPECT_EQ(list.mY, box.mBottom);
    // The list holds the servers the site answered with.
    int serverCount = 0;
    const std::string answered = " cookie=matched servers=";
    for (const std::string& record : mSite.Records())
        if (std::size_t at = record.find(answered); at != std::string::npos)
            serverCount = std::stoi(record.substr(at + answered.size()));
    ASSERT_GE(serverCount, 2) << ::testing::PrintToString(mSite.Records());
    int line = (list.mHeight - 2) / serverCount;
    Shot("main-3-server-list");
    Click(list.mX + list.mWidth / 2, list.mY + 1 + line + line / 2);
    ASSERT_TRUE(Eventually([&]() { return FindWindow(mLauncher.Process().Pid(), box.Width(), 0).mId == 0; }));

    // Its change button switches: the game page of the second server, and the game comes back
    // there under its own sky.
    Vexel::WindowRect change = mSkin.FrameControl(_SERVER_WINDOW, "buttons", 0, servers);
    Click(CentreX(change), CentreY(change));
    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Change server to " + _SERVER_2)) << mLauncher.Trace();
    // The trace keeps the key out of the address; the second server's sky shows where it went.
    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Switch location to: " + mSite.Url("/game/play.html?skey=…, restart 1")))
        << mLauncher.Trace();
    ASSERT_TRUE(WaitForColour(mMain, _SKY_2, _GAME_PIXELS, "main-4-server-2")) << mLauncher.Trace();
    EXPECT_TRUE(StarsOverTheWindow(Shot("main-4-server-2")));
    EXPECT_EQ(MainWindow().mId, mMain.mId) << "the game stays in the main window";
    EXPECT_TRUE(Eventually([&]() { return FindWindow(mLauncher.Process().Pid(), servers.mWidth, servers.mHeight).mId == 0; }))
        << "the change-server window went with the switch";
    ASSERT_TRUE(Eventually([&]() { return mLauncher.TraceCount("[MC] Server data done") == 2; })) << mLauncher.Trace();
    EXPECT_EQ(mLauncher.TraceCount("[MC] Loader unloaded "), 1) << mLauncher.Trace();
    EXPECT_EQ(mLauncher.TraceCount("[MC] Loader loaded "), 2) << mLauncher.Trace();

    // The game has told the launcher it logged in: refresh is the game's to do. It restarts on the
    // same server without the page being loaded again.
    EXPECT_GE(mLauncher.TraceCount("[MC] _WM_INVOKE called, logindone"), 2) << mLauncher.Trace();
    ASSERT_NO_FATAL_FAILURE(ClickTitleBar(Vexel::_CMD_REFRESH));
    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Send msg to game, 1091, 1, 0")) << mLauncher.Trace();
    ASSERT_TRUE(WaitForColour(mMain, _SKY_2, _GAME_PIXELS, "main-5-refreshed")) << mLauncher.Trace();
    EXPECT_TRUE(StarsOverTheWindow(Shot("main-5-refreshed")));
    EXPECT_EQ(mLauncher.TraceCount("[MC] Refresh "), 0) << mLauncher.Trace();
    EXPECT_EQ(mLauncher.TraceCount("[MC] Loader unloaded "), 1) << mLauncher.Trace();
    EXPECT_EQ(mLauncher.TraceCount("[MC] Loader loaded "), 2) << mLauncher.Trace();
    mLauncher.Stop();
    EXPECT_EQ(mLauncher.Process().ExitCode(), 0);
}

TEST_F(MainWindowFlowTest, TheTitleBarShowsThePlayersNameAndTheGamesKickReturnsToTheLoginPage)
{
    ASSERT_NO_FATAL_FAILURE(LogInAndPlay());
    // Where the name goes: the user item's picture alone, and with the name beside it.
    LauncherSkin bare;
    ASSERT_TRUE(bare.Load(mLauncher.Program().string())) << bare.Error();
    bare.UpdateItem(Vexel::_CMD_USER, "", Vexel::_SHOW_ALWAYS);
    Vexel::WindowRect picture, item;
    ASSERT_TRUE(bare.ItemRect(Vexel::_CMD_USER, mMain, mArea.mWidth, mArea.mHeight, picture));
    ASSERT_TRUE(mSkin.ItemRect(Vexel::_CMD_USER, mMain, mArea.mWidth, mArea.mHeight, item));
    ASSERT_GT(item.mRight, picture.mRight + 10) << "the name takes room";
    // The name is repainted with the server's answer, in the menu colour.
    constexpr std::uint32_t _MENU_COLOUR = 0xC6AA66;
    Picture shot;
    EXPECT_TRUE(Eventually([&]() {
        return shot.Load(Shot("main-8-player-name")) &&
               shot.Count(picture.mRight, item.mTop, item.mRight - picture.mRight, item.Height(), _MENU_COLOUR, 40) > 15;
    })) << "no name in the title bar";

    // The game server kicks the player (the sample game's K key): the launcher leaves the game for
    // the server's log-off page, which ends the session and leads to the login page; the demo's
    // script does not count that address as one of the login window's, so the page comes in the
    // main window.
    Click(mMain.mX + mMain.mWidth / 2, mMain.mY + mMain.mHeight / 2);
    PressKey("k");
    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] _WM_INVOKE called, back_login")) << mLauncher.Trace();
    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Logoff to " + mSite.Url("/logout?skey="))) << mLauncher.Trace();
    EXPECT_TRUE(mLauncher.WaitForTrace("[MC] Loader unloaded ")) << mLauncher.Trace();
    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Show web window")) << mLauncher.Trace();
    EXPECT_TRUE(Eventually([&]() { return mSite.Answered("/logout", 302); })) << "the session was ended";
    EXPECT_TRUE(WaitForColour(mMain, _PAGE_BORDER, 500, "main-9-kicked")) << "the login page is back";
    Picture kicked;
    ASSERT_TRUE(kicked.Load(Shot("main-9-kicked")));
    EXPECT_EQ(kicked.Count(mMain.mX, mMain.mY, mMain.mWidth, mMain.mHeight, _SKY_1), 0) << "the game is gone";
    mLauncher.Stop();
}

TEST_F(MainWindowFlowTest, TheCloseButtonAsksTheQuitQuestion)
{
    ASSERT_NO_FATAL_FAILURE(LogInAndPlay());
    pid_t pid = mLauncher.Process().Pid();

    ASSERT_NO_FATAL_FAILURE(ClickTitleBar(Vexel::_CMD_CLOSE));
    XWindow box;
    ASSERT_TRUE(Eventually([&]() { return (box = QuestionBox(pid, mMain.mId)).mId != 0; })) << mLauncher.Trace();
    EXPECT_TRUE(mLauncher.TraceHas("[MC] Exit to ")) << mLauncher.Trace();
    Shot("main-6-quit-question");
    Answer(box, false);
    ASSERT_TRUE(Eventually([&]() { return QuestionBox(pid, mMain.mId).mId == 0; }));
    EXPECT_TRUE(mLauncher.Running()) << "No keeps the launcher";
    EXPECT_EQ(MainWindow().mId, mMain.mId);
    EXPECT_TRUE(WaitForColour(mMain, _SKY_1, _GAME_PIXELS, "main-7-playing-on")) << "the game goes on";

    ASSERT_NO_FATAL_FAILURE(ClickTitleBar(Vexel::_CMD_CLOSE));
    ASSERT_TRUE(Eventually([&]() { return (box = QuestionBox(pid, mMain.mId)).mId != 0; })) << mLauncher.Trace();
    Answer(box, true);
    ASSERT_TRUE(mLauncher.Process().WaitForExit()) << mLauncher.Trace();
    EXPECT_EQ(mLauncher.Process().ExitCode(), 0);
    EXPECT_EQ(mLauncher.TraceCount("[MC] Exit to "), 2) << mLauncher.Trace();
}

} // namespace
} // namespace VexelTest
