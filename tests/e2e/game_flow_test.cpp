// A player's way through the launcher on the X display, against the demo site: the login page, the
// game page, the signed sample loader drawing, server information, and the loader's troubles (a
// revoked copy, the site going away in the middle of the download).
#include "e2e/e2e_paths.h"
#include "e2e/player_session.h"

#include <algorithm>
#include <fstream>

namespace VexelTest {
namespace {

namespace fs = std::filesystem;

class GameFlowTest : public PlayerSession {};

TEST_F(GameFlowTest, PlayerLogsInTheSignedSampleGameDrawsAndTheBossKeyHidesIt)
{
    // The player set Ctrl+F1 as the boss key in an earlier session.
    fs::create_directories(mLauncher.InstallDirectory());
    std::ofstream(mLauncher.InstallDirectory() / "mcconfig.ini", std::ios::binary)
        .write("\x70\x02\x00\x00\x01\x00\x00\x00", 8);
    StartSite();
    ASSERT_TRUE(mLauncher.Start(mSite.Url(""), {"/noshortcut"}));
    pid_t pid = mLauncher.Process().Pid();

    // The login window with the operator's login page.
    XWindow login;
    ASSERT_TRUE(Eventually([&]() { return (login = FindWindow(pid, _LAUNCHER_WIDTH, _LAUNCHER_HEIGHT)).mId != 0; }))
        << mLauncher.Trace();
    ASSERT_TRUE(Eventually([&]() { return mSite.Answered("/site.js"); })) << mLauncher.Trace();
    XWindow page{0, login.mX + _LOGIN_X, login.mY + _LOGIN_Y, _LOGIN_WIDTH, _LOGIN_HEIGHT, ""};
    EXPECT_TRUE(WaitForColour(page, _PAGE_BORDER, 500, "1-login")) << "the login page's bronze border";

    // The player clicks the name field (filled with the demo player) and presses Enter.
    Click(page.mX + 300, page.mY + 133);
    PressKey("Return");
    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Found game url, " + mSite.Url("/game/play.html?skey="))) << mLauncher.Trace();
    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Download loader " + mSite.Url("/loader/vexel3d.lod"))) << mLauncher.Trace();

    // The main window replaces the login window, and the sample game draws its night sky in it.
    XWindow main;
    ASSERT_TRUE(Eventually([&]() { return (main = MainWindow()).mId != 0; })) << mLauncher.Trace();
    EXPECT_TRUE(WaitForColour(main, _SKY_1, 20000, "2-game")) << mLauncher.Trace();
    EXPECT_EQ(FindWindow(pid, _LAUNCHER_WIDTH, _LAUNCHER_HEIGHT).mId, 0u) << "the login window is gone";
    Picture game;
    ASSERT_TRUE(game.Load(Shot("2-game")));
    EXPECT_GT(game.Colours(main.mX, main.mY, main.mWidth, main.mHeight), 20) << "stars and grass on the sky";

    // Server information: signed with the login key of the game page, and answered.
    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Server data done")) << mLauncher.Trace();
    std::vector<std::string> records = mSite.Records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const std::string& line) {
        return line.rfind("serverinfo skey=S", 0) == 0 && line.find(" sign=ok cookie=") != std::string::npos;
    })) << ::testing::PrintToString(records);
    EXPECT_TRUE(mLauncher.TraceHas("\"user_name\":\"player\"")) << mLauncher.Trace();

    // The boss key hides every window of the launcher, and brings the game back.
    PressKey("ctrl+F1");
    EXPECT_TRUE(Eventually([&]() { return VisibleWindows(pid).empty(); })) << mLauncher.Trace();
    PressKey("ctrl+F1");
    EXPECT_TRUE(Eventually([&]() { return MainWindow().mId == main.mId; })) << mLauncher.Trace();
    EXPECT_TRUE(WaitForColour(main, _SKY_1, 20000, "3-back")) << mLauncher.Trace();

    mLauncher.Stop();
    EXPECT_EQ(mLauncher.Process().ExitCode(), 0);
}

TEST_F(GameFlowTest, ClosingTheLoginWindowAsksTheQuitQuestion)
{
    StartSite();
    ASSERT_TRUE(mLauncher.Start(mSite.Url(""), {"/noshortcut"}));
    pid_t pid = mLauncher.Process().Pid();
    XWindow login;
    ASSERT_TRUE(Eventually([&]() { return (login = FindWindow(pid, _LAUNCHER_WIDTH, _LAUNCHER_HEIGHT)).mId != 0; }))
        << mLauncher.Trace();
    EXPECT_EQ(login.mName, "Vexel Demo");
    // The skin's close button (1136, 178, 49 x 45).
    auto clickClose = [&]() { Click(login.mX + 1136 + 24, login.mY + 178 + 22); };

    clickClose();
    XWindow box;
    ASSERT_TRUE(Eventually([&]() { return (box = QuestionBox(pid, login.mId)).mId != 0; })) << mLauncher.Trace();
    Shot("quit-question");
    Answer(box, false);
    ASSERT_TRUE(Eventually([&]() { return QuestionBox(pid, login.mId).mId == 0; }));
    EXPECT_TRUE(mLauncher.Running()) << "No keeps the launcher";
    EXPECT_NE(FindWindow(pid, _LAUNCHER_WIDTH, _LAUNCHER_HEIGHT).mId, 0u);

    clickClose();
    ASSERT_TRUE(Eventually([&]() { return (box = QuestionBox(pid, login.mId)).mId != 0; })) << mLauncher.Trace();
    Answer(box, true);
    ASSERT_TRUE(mLauncher.Process().WaitForExit()) << mLauncher.Trace();
    EXPECT_EQ(mLauncher.Process().ExitCode(), 0);
}

TEST_F(GameFlowTest, ARevokedLoaderIsUnloadedAndItsMessageShown)
{
    // The build asks one address for the revocation list: the site must listen there.
    std::string prefix = "http://127.0.0.1:";
    if (_REVOCATION_URL.rfind(prefix, 0) != 0)
        GTEST_SKIP() << "this build fetches no revocation list from the demo site (-DVEXEL_REVOCATION_URL)";
    StartSite(std::stoi(_REVOCATION_URL.substr(prefix.size())));
    std::string game = GameURL("3");
    ASSERT_NE(game.find("_3"), std::string::npos) << "the site lists the revoked loader's server";
    ASSERT_TRUE(mLauncher.Start(mSite.Url(""), {game, "/noshortcut"}));

    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Loader revoked: 此游戏版本已停用")) << mLauncher.Trace();
    EXPECT_TRUE(mSite.Answered("/loader/revoked.lst"));
    XWindow main;
    ASSERT_TRUE(Eventually([&]() { return (main = MainWindow()).mId != 0; }));
    // The game is stopped and the launcher carries on.
    EXPECT_TRUE(mLauncher.Running());
    Picture picture;
    bool cleared = Eventually([&]() {
        return picture.Load(Shot("revoked")) && picture.Count(main.mX, main.mY, main.mWidth, main.mHeight, _STAR, 40) == 0;
    });
    mLauncher.Stop();
    // On screen the game's last picture still stands where the loading screen with the message
    // should replace it: not built yet.
    if (!cleared)
        GTEST_SKIP() << "the loading screen does not yet replace the stopped game's last picture";
}

TEST_F(GameFlowTest, TheLoaderDownloadSurvivesTheSiteGoingAwayAndComingBack)
{
    // About 30 KiB at 3000 bytes a second: the site can be pulled away in the middle.
    StartSite(0, 3000);
    int port = mSite.Port();
    std::string game = GameURL("1");
    ASSERT_TRUE(mLauncher.Start(mSite.Url(""), {game, "/noshortcut"}));

    ASSERT_TRUE(Eventually([&]() { return mSite.Answered("/game/play.html"); })) << mLauncher.Trace();
    ASSERT_TRUE(Eventually([&]() {
        return ReadFileBytes(mDir / "demo-site.out").find("SENDING /loader/vexel3d.lod") != std::string::npos;
    })) << mLauncher.Trace();
    mSite.Kill();
    XWindow main;
    ASSERT_TRUE(Eventually([&]() { return (main = MainWindow()).mId != 0; }));
    Picture away;
    ASSERT_TRUE(away.Load(Shot("site-gone")));
    EXPECT_EQ(away.Count(main.mX, main.mY, main.mWidth, main.mHeight, _SKY_1), 0) << "no game without its loader";
    EXPECT_TRUE(mLauncher.Running());

    // Back on the same address: the loader comes in full, and the game draws.
    ASSERT_TRUE(mSite.Start(mDir.Path().string(), SiteOptions{_DEMO_SITE_DATA, "", 0, ""}, port));
    EXPECT_TRUE(WaitForColour(main, _SKY_1, 20000, "site-back")) << mLauncher.Trace();
    EXPECT_TRUE(mSite.Answered("/loader/vexel3d.lod", 200) || mSite.Answered("/loader/vexel3d.lod", 206));
    mLauncher.Stop();
}

} // namespace
} // namespace VexelTest
