// A player's way through the launcher on the X display, against the demo site: the login page, the
// game page, the signed sample loader drawing, server information, and the loader's troubles (a
// revoked copy, the site going away in the middle of the download).
#include "e2e/e2e_paths.h"
#include "e2e/launcher_skin.h"
#include "e2e/player_session.h"

#include <algorithm>
#include <fstream>

namespace VexelTest {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t _WHITE = 0xFFFFFF;
// The script's boss-key frame window; the notice that the key is taken goes along its bottom, in
// the launcher's notice colour.
constexpr int _BOSS_KEY_WINDOW = 2;
constexpr int _NOTICE_HEIGHT = 18, _NOTICE_MARGIN = 6;
constexpr std::uint32_t _NOTICE_COLOUR = 0xFF6A4D;
// The launcher's loading animation is 64 x 64; the message goes in a 400 x 60 band under it.
constexpr int _ANIMATION_SIZE = 64, _MESSAGE_WIDTH = 400, _MESSAGE_HEIGHT = 60;
// The percentage is centred on the animation, inside its ring of dots: at the launcher's 10-pixel
// font the widest ("100%") is 26 x 8 pixels. The box leaves 2 pixels round the text and stays clear
// of the dots, so that nothing but the percentage is ever in it.
constexpr int _PERCENTAGE_WIDTH = 30, _PERCENTAGE_HEIGHT = 12;
// Ink: a pixel clearly lighter than the loading colour (each channel 0x40 above it), a stroke of the
// white text whatever its anti-aliasing. Every percentage from "0%" to "100%" leaves 47 to 95 such
// pixels; fewer than 20 is no text a player could read.
constexpr int _INK_TOLERANCE = 0xFF - (0x11 + 0x40), _PERCENTAGE_INK = 20;

// Where the loading screen's parts are on a screenshot.
struct LoadingScreenPlaces {
    XWindow mHost, mAnimation, mPercentage, mMessage;
};

// The game host showing the loading screen inside the main window: the rows and columns where the
// loading colour fills more than half the window's width or height. The animation's top-left corner
// sits at the host's middle, the percentage over it, the message centred under it.
bool FindLoadingScreen(const Picture& picture, const XWindow& main, LoadingScreenPlaces& places)
{
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int y = main.mY; y < main.mY + main.mHeight; y++)
        if (picture.Count(main.mX, y, main.mWidth, 1, _LOADING, 0) > main.mWidth / 2) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    for (int x = main.mX; x < main.mX + main.mWidth; x++)
        if (picture.Count(x, main.mY, 1, main.mHeight, _LOADING, 0) > main.mHeight / 2) {
            left = left < 0 ? x : left;
            right = x;
        }
    if (top < 0 || left < 0)
        return false;
    places.mHost = XWindow{0, left, top, right - left + 1, bottom - top + 1, ""};
    int x = left + (places.mHost.mWidth - 2) / 2, y = top + (places.mHost.mHeight - 2) / 2;
    places.mAnimation = XWindow{0, x, y, _ANIMATION_SIZE, _ANIMATION_SIZE, ""};
    places.mPercentage = XWindow{0, x + (_ANIMATION_SIZE - _PERCENTAGE_WIDTH) / 2, y + (_ANIMATION_SIZE - _PERCENTAGE_HEIGHT) / 2,
                                 _PERCENTAGE_WIDTH, _PERCENTAGE_HEIGHT, ""};
    places.mMessage = XWindow{0, x + _ANIMATION_SIZE / 2 - _MESSAGE_WIDTH / 2, y + _ANIMATION_SIZE, _MESSAGE_WIDTH,
                              _MESSAGE_HEIGHT, ""};
    return true;
}

int Whites(const Picture& picture, const XWindow& area)
{
    return picture.Count(area.mX, area.mY, area.mWidth, area.mHeight, _WHITE, 60);
}

// The loading screen shows a percentage over the animation.
bool PercentageShown(const Picture& picture, const LoadingScreenPlaces& places)
{
    const XWindow& box = places.mPercentage;
    return picture.Count(box.mX, box.mY, box.mWidth, box.mHeight, _WHITE, _INK_TOLERANCE) >= _PERCENTAGE_INK;
}

class GameFlowTest : public PlayerSession {};

TEST_F(GameFlowTest, PlayerLogsInTheSignedSampleGameDrawsAndTheBossKeyHidesIt)
{
    // The player set Ctrl+F1 as the boss key in an earlier session; another program holds that key
    // now (some window managers hold it themselves).
    fs::create_directories(mLauncher.InstallDirectory());
    const fs::path settings = mLauncher.InstallDirectory() / "mcconfig.ini";
    std::ofstream(settings, std::ios::binary).write("\x70\x02\x00\x00\x01\x00\x00\x00", 8);
    HeldKey taken;
    ASSERT_TRUE(taken.Hold("ctrl+F1"));
    LauncherSkin skin;
    ASSERT_TRUE(skin.Load(mLauncher.Program().string())) << skin.Error();
    const nlohmann::json* bossFrame = skin.Frame(_BOSS_KEY_WINDOW);
    ASSERT_NE(bossFrame, nullptr);
    StartSite();
    ASSERT_TRUE(mLauncher.Start(mSite.Url(""), {"/noshortcut"}));
    pid_t pid = mLauncher.Process().Pid();

    // The login window with the operator's login page.
    XWindow login;
    ASSERT_TRUE(WaitForLoginWindow(login)) << mLauncher.Trace();
    ASSERT_TRUE(Eventually([&]() { return mSite.Answered("/site.js"); })) << mLauncher.Trace();
    XWindow page = LoginPage(login);
    EXPECT_TRUE(WaitForColour(page, _PAGE_BORDER, 500, "1-login")) << "the login page's bronze border";

    // The player clicks the name field (filled with the demo player) and presses Enter.
    ASSERT_TRUE(ClickNameField(page)) << "the clicked login page never had the keyboard";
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

    // The game page wrote its params a second after it loaded, and they started the game; the
    // advertiser's frame on it (another origin) could not pick its own loader.
    EXPECT_TRUE(mSite.Answered("http://127.0.0.2:" + std::to_string(mSite.Port()) + "/ad.html")) << "the ad was framed";
    EXPECT_FALSE(mSite.Answered("http://127.0.0.2:" + std::to_string(mSite.Port()) + "/ad/", 404));
    EXPECT_FALSE(mLauncher.TraceHas("/ad/vexel3d.lod")) << mLauncher.Trace();

    // Server information: signed with the login key of the game page, and answered because the
    // login's session cookie (HttpOnly, never written to the browser's file) came with it.
    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Server data done")) << mLauncher.Trace();
    std::vector<std::string> records = mSite.Records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const std::string& line) {
        return line.rfind("serverinfo skey=S", 0) == 0 && line.find(" sign=ok cookie=matched") != std::string::npos;
    })) << ::testing::PrintToString(records);
    // The answer and the session's key stay out of the log.
    EXPECT_FALSE(mLauncher.TraceHas("\"user_name\"")) << mLauncher.Trace();
    EXPECT_FALSE(mLauncher.TraceHas("skey=S")) << mLauncher.Trace();

    // The launcher cannot have the boss key: over the main window, centred on it, the boss-key frame
    // says so, with the keyboard for the player to pick another.
    XWindow frame;
    ASSERT_TRUE(Eventually([&]() {
        return (frame = FindWindow(pid, (*bossFrame)["rect"][2], (*bossFrame)["rect"][3])).mId != 0;
    })) << mLauncher.Trace();
    EXPECT_TRUE(mLauncher.TraceHas("[MC] Boss key 0x270 cannot be registered: another program holds it")) << mLauncher.Trace();
    main = MainWindow();
    EXPECT_TRUE(Eventually([&]() { return StackedAbove(frame.mId, main.mId); })) << "the frame is under the main window";
    EXPECT_TRUE(Eventually([&]() { return HasKeyboardFocus(frame.mId); })) << "the frame has no keyboard";
    frame = FindWindow(pid, frame.mWidth, frame.mHeight);
    EXPECT_NEAR(frame.mX + frame.mWidth / 2, main.mX + main.mWidth / 2, 2);
    EXPECT_NEAR(frame.mY + frame.mHeight / 2, main.mY + main.mHeight / 2, 2);
    Picture notice;
    EXPECT_TRUE(Eventually([&]() {
        return notice.Load(Shot("3-boss-key-taken")) &&
               notice.Count(frame.mX + _NOTICE_MARGIN, frame.mY + frame.mHeight - _NOTICE_MARGIN - _NOTICE_HEIGHT,
                            frame.mWidth - 2 * _NOTICE_MARGIN, _NOTICE_HEIGHT, _NOTICE_COLOUR, 40) > 20;
    })) << "no notice on the frame";

    // The player presses another key into the frame and confirms it: the frame goes, the key is
    // kept for the next session.
    PressKey("ctrl+shift+F12");
    Vexel::WindowRect ok = skin.FrameControl(_BOSS_KEY_WINDOW, "buttons", 0, frame);
    Click(CentreX(ok), CentreY(ok));
    EXPECT_TRUE(Eventually([&]() { return FindWindow(pid, frame.mWidth, frame.mHeight).mId == 0; })) << mLauncher.Trace();
    EXPECT_EQ(ReadFileBytes(settings), std::string("\x7B\x03\x00\x00\x01\x00\x00\x00", 8));

    // The boss key hides every window of the launcher, and brings the game back.
    PressKey("ctrl+shift+F12");
    EXPECT_TRUE(Eventually([&]() { return VisibleWindows(pid).empty(); })) << mLauncher.Trace();
    PressKey("ctrl+shift+F12");
    EXPECT_TRUE(Eventually([&]() { return MainWindow().mId == main.mId; })) << mLauncher.Trace();
    EXPECT_TRUE(WaitForColour(main, _SKY_1, 20000, "4-back")) << mLauncher.Trace();

    mLauncher.Stop();
    EXPECT_EQ(mLauncher.Process().ExitCode(), 0);
}

TEST_F(GameFlowTest, ClosingTheLoginWindowAsksTheQuitQuestion)
{
    StartSite();
    ASSERT_TRUE(mLauncher.Start(mSite.Url(""), {"/noshortcut"}));
    pid_t pid = mLauncher.Process().Pid();
    XWindow login;
    ASSERT_TRUE(WaitForLoginWindow(login)) << mLauncher.Trace();
    EXPECT_EQ(login.mName, "Vexel Demo");
    auto clickClose = [&]() { Click(login.mX + _CLOSE_X + _BUTTON_SIDE / 2, login.mY + _BUTTONS_Y + _BUTTON_SIDE / 2); };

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
    StartSite();
    std::string game = GameURL("3");
    ASSERT_NE(game.find("_3"), std::string::npos) << "the site lists the revoked loader's server";
    ASSERT_TRUE(mLauncher.Start(mSite.Url(""), {game, "/noshortcut"}));

    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Loader revoked: 此游戏版本已停用")) << mLauncher.Trace();
    EXPECT_TRUE(mSite.Answered(_REVOCATION_LIST)) << "the list from the address the launcher carries";
    XWindow main;
    ASSERT_TRUE(Eventually([&]() { return (main = MainWindow()).mId != 0; }));
    // The game is stopped and the launcher carries on.
    EXPECT_TRUE(mLauncher.Running());
    // The game's picture gives way to the loading screen with the message under the animation.
    Picture picture;
    LoadingScreenPlaces places;
    // The script maximises the main window after it first shows: its place is read with each picture.
    bool shown = Eventually([&]() {
        main = MainWindow();
        return picture.Load(Shot("revoked")) && FindLoadingScreen(picture, main, places) &&
               Whites(picture, places.mMessage) > 100;
    });
    mLauncher.Stop();
    ASSERT_TRUE(shown) << "no loading screen with the message in the main window: " << mLauncher.Trace();
    const XWindow& host = places.mHost;
    EXPECT_GT(host.mWidth * host.mHeight, main.mWidth * main.mHeight / 2) << "the host fills the window";
    EXPECT_GT(picture.Count(host.mX, host.mY, host.mWidth, host.mHeight, _LOADING, 0), host.mWidth * host.mHeight * 9 / 10);
    EXPECT_EQ(picture.Count(host.mX, host.mY, host.mWidth, host.mHeight, _STAR, 40), 0) << "nothing left of the game";
    // White only in the animation with its percentage and in the message band.
    int animation = Whites(picture, places.mAnimation);
    EXPECT_TRUE(PercentageShown(picture, places)) << "the percentage over the animation";
    EXPECT_EQ(Whites(picture, host), animation + Whites(picture, places.mMessage));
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
    // The loading screen with the percentage so far, and no message: the download is not over.
    Picture away;
    LoadingScreenPlaces places;
    ASSERT_TRUE(Eventually([&]() {
        main = MainWindow();
        return away.Load(Shot("site-gone")) && FindLoadingScreen(away, main, places) && PercentageShown(away, places);
    })) << mLauncher.Trace();
    EXPECT_EQ(away.Count(main.mX, main.mY, main.mWidth, main.mHeight, _SKY_1), 0) << "no game without its loader";
    EXPECT_EQ(Whites(away, places.mMessage), 0);
    EXPECT_EQ(Whites(away, places.mHost), Whites(away, places.mAnimation));
    EXPECT_TRUE(mLauncher.Running());

    // Back on the same address: the loader comes in full, and the game draws.
    ASSERT_TRUE(mSite.Start(mDir.Path().string(), SiteOptions{_DEMO_SITE_DATA, "", 0, "", ""}, port));
    EXPECT_TRUE(WaitForColour(main, _SKY_1, 20000, "site-back")) << mLauncher.Trace();
    EXPECT_TRUE(mSite.Answered("/loader/vexel3d.lod", 200) || mSite.Answered("/loader/vexel3d.lod", 206));
    mLauncher.Stop();
}

} // namespace
} // namespace VexelTest
