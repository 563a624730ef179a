// Whole stages on the headless window system: the login page, the game page, the parameters, the
// game stage, and what closing and timeouts lead to.
#include "launcher/stage_fixture.h"

namespace VexelTest {
namespace {

using namespace Vexel;

constexpr const char16_t* _LOGIN = u"http://op.test/login";
constexpr const char16_t* _GAME = u"http://op.test/game?skey=abc";
constexpr const char16_t* _SERVERS = u"http://op.test/servers";

class StageScenarioTest : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        mState.mFrameURLs.Append(String(_LOGIN));
        mState.mFrameURLs.Append(String(_SERVERS));
        mState.mQuietURLs.Append(String(u"http://op.test/game"));
    }
};

TEST_F(StageScenarioTest, LoginPageToQuietURLToParametersToGameStage)
{
    WebWindow* page = AddLoginPage(_LOGIN);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(mState.mMcType, McType::_LAUNCHER_PAGE);
    EXPECT_FALSE(Visible(page->mWindow));
    Load(_LOGIN);
    // The user logs in once the page shows; the site then moves on to the game page.
    When([&] { return Visible(page->mWindow); }, [&] {
        EXPECT_TRUE(Visible(FrameHandle(_FRAME_LAUNCHER)));
        Load(_GAME, GameParams());
    });
    ThenQuit();

    RunStage();

    EXPECT_EQ(mCore.mGameStage, GamePageStage::_PARAMS);
    EXPECT_EQ(mCore.mGamePage, page);
    EXPECT_EQ(mCore.mExitState, ExitState::_QUIT);
    // The page moved into the main window as a plain child; the game host sits inside it.
    EXPECT_EQ(mWindows.Parent(page->mWindow), Main());
    EXPECT_EQ(mWindows.Style(page->mWindow), _STYLE_CHILD | _STYLE_VISIBLE);
    EXPECT_EQ(mWindows.Parent(mCore.mGameHost), page->mWindow);
    EXPECT_FALSE(Visible(FrameHandle(_FRAME_LAUNCHER)));
    EXPECT_TRUE(Visible(Main()));
    EXPECT_FALSE(mCore.mLeftLauncher);
    ASSERT_EQ(mWindows.Questions().size(), 1u);
    EXPECT_EQ(mWindows.Questions()[0].mText, String(u"Quit?"));
    EXPECT_EQ(TraceCount("[MC] Found game url, http://op.test/game?skey=…"), 1);
    EXPECT_EQ(TraceCount("=abc"), 0) << "the session key stays out of the log";
    EXPECT_EQ(TraceCount("[MC] No game window, continue loop main window."), 1);
    EXPECT_EQ(TraceCount("[MC] Use remote loader: http://cdn.test/vexel3d.lod, 0123456789abcdef0123456789abcdef"), 1);

    // The reset hands the page back to the layered launcher window as its pop-up.
    ResetStage();
    EXPECT_EQ(mCore.mGameStage, GamePageStage::_NONE);
    EXPECT_EQ(mCore.mGameHost, 0u);
    EXPECT_EQ(mWindows.Parent(page->mWindow), 0u);
    EXPECT_EQ(mWindows.Style(page->mWindow), _STYLE_POPUP | _STYLE_VISIBLE);
    EXPECT_EQ(mCore.mPopupPage, page);
    EXPECT_FALSE(Visible(Main()));
}

TEST_F(StageScenarioTest, PressesInTheGameAndOnTheCaptionCloseTheDialogs)
{
    mState.mMcType = McType::_WEB_GAME;
    mState.mStartURL = _GAME;
    When([&] { return Page() != nullptr && !mWindows.Navigations(PageWindow()).empty(); },
         [&] { Load(_GAME, GameParams()); });
    int dialogs[] = {_FRAME_SERVER, _FRAME_BOSS_KEY, _FRAME_CONFIRM};
    for (int i : dialogs)
        MakeFrame(i);
    auto showDialogs = [&] {
        for (int i : dialogs)
            mWindows.Show(FrameHandle(i), ShowCommand::_SHOW);
    };
    auto dialogsHidden = [&] {
        return std::none_of(std::begin(dialogs), std::end(dialogs), [&](int i) { return Visible(FrameHandle(i)); });
    };
    When([&] { return mWindows.IsWindow(mCore.mGameHost) && Visible(mCore.mGameHost); }, [&] {
        showDialogs();
        mWindows.Focus(Main());
        mWindows.Post(mCore.mGameHost, _MSG_LBUTTON_DOWN, 0, PackPair(10, 10));
    });
    When(dialogsHidden, [&] {
        EXPECT_EQ(mWindows.FocusedWindow(), mCore.mGameHost) << "a press in the game focuses it";
        showDialogs();
        mWindows.Post(Main(), _MSG_NC_LBUTTON_DOWN, _HIT_CAPTION, PackPair(300, 5));
    });
    // The confirm window would take the quit question: the stage ends here.
    When(dialogsHidden, [&] {
        mCore.mExitState = ExitState::_QUIT;
        mWindows.PostQuit(0);
    });
    RunStage();
}

TEST_F(StageScenarioTest, ClosingTheLauncherWindowEndsTheStageWithoutGame)
{
    AddLoginPage(_LOGIN);
    Load(_LOGIN);
    When([&] { return Visible(PageWindow()); }, [&] {
        mWindows.QueueAnswer(QuestionAnswer::_YES);
        mWindows.RequestClose(FrameHandle(_FRAME_LAUNCHER));
    });

    RunStage();

    EXPECT_EQ(mCore.mExitState, ExitState::_QUIT);
    EXPECT_EQ(Main(), 0u);
    EXPECT_EQ(TraceCount("[MC] Show frame window return, 0, 0"), 1);
    // The question box belongs to the launcher window (and is centred on it), not to its page.
    ASSERT_EQ(mWindows.Questions().size(), 1u);
    EXPECT_EQ(mWindows.Questions()[0].mOwner, FrameHandle(_FRAME_LAUNCHER));
}

TEST_F(StageScenarioTest, WebStageShowsTheStartPageAndTakesParameters)
{
    mState.mMcType = McType::_WEB_GAME;
    mState.mStartURL = _GAME;
    When([&] { return Page() != nullptr && !mWindows.Navigations(PageWindow()).empty(); },
         [&] { Load(_GAME, GameParams()); });
    ThenQuit();

    RunStage();

    EXPECT_EQ(mWindows.Navigations(PageWindow()), std::vector<String>{String(_GAME)});
    EXPECT_EQ(mWindows.PageFeatures(PageWindow()), 0u);
    EXPECT_EQ(mCore.mGameStage, GamePageStage::_PARAMS);
    EXPECT_EQ(mWindows.Parent(mCore.mGameHost), PageWindow());
    EXPECT_EQ(mCore.mExitState, ExitState::_QUIT);
    EXPECT_EQ(TraceCount("[MC] Show page at: http://op.test/game?skey=…"), 1);
}

TEST_F(StageScenarioTest, ChangeServerRunsTheNextStageOnTheNewServer)
{
    ServerInfo& info = mCore.mServerInfo;
    info.mServerNames.Append(String(u"One"));
    info.mServerNames.Append(String(u"Two"));
    info.mServerURLs.Append(String(u"http://op.test/game?server=1"));
    info.mServerURLs.Append(String(u"http://op.test/game?server=2"));
    info.mServerName = u"One";
    FrameWindow* servers = MakeFrame(_FRAME_SERVER);
    servers->mComboBoxes.Append(FrameComboBox{});
    servers->mComboBoxes[0].mId = 5;

    WindowHandle login = AddLoginPage(_LOGIN)->mWindow;
    Load(_LOGIN);
    When([&] { return Visible(login); }, [&] { Load(u"http://op.test/game?server=1", GameParams()); });
    When([&] { return mWindows.IsWindow(mCore.mGameHost) && Visible(Main()); }, [&] {
        servers->mComboBoxes[0].mSelection = 1;
        mWindows.Post(Main(), _MSG_CS, _FRAME_SERVER, 5);
    });
    RunStage();
    EXPECT_EQ(mCore.mExitState, ExitState::_RUNNING);
    EXPECT_EQ(mState.mMcType, McType::_WEB_GAME);
    ResetStage();

    // The next stage shows the fresh page in the main window and waits for its parameters.
    WebWindow* page = Page();
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->mWindow, login);
    EXPECT_FALSE(mWindows.IsWindow(login));
    When([&] { return Visible(Main()); }, [&] { Load(u"http://op.test/game?server=2", GameParams()); });
    ThenQuit();
    RunStage();

    EXPECT_EQ(mCore.mGamePage, page);
    EXPECT_EQ(mWindows.Parent(mCore.mGameHost), page->mWindow);
    EXPECT_EQ(mCore.mExitState, ExitState::_QUIT);
    EXPECT_EQ(TraceCount("[MC] Found game url"), 2);
    EXPECT_EQ(TraceCount("[MC] Show web window"), 1);
}

TEST_F(StageScenarioTest, ResetPutsThePageBackAsAChildOfAPlainLauncherWindow)
{
    mCore.mLauncherWindow->mType = _FRAME_NORMAL;
    AddLoginPage(_LOGIN);
    ASSERT_NE(mCore.mPopupPage, nullptr);
    WebWindow* page = OpenMainPage();
    EXPECT_EQ(mCore.mPopupPage, nullptr) << "the replaced login page is forgotten";
    mCore.mGamePage = page;
    mCore.mLeftLauncher = true;
    mCore.mLoginDone = true;
    mCore.mCurrentURL = _GAME;
    mState.mMcType = McType::_LAUNCHER_PAGE;
    MakeFrame(_FRAME_CONFIRM);
    mWindows.Show(FrameHandle(_FRAME_CONFIRM), ShowCommand::_SHOW);

    ResetStage();

    EXPECT_EQ(mWindows.Parent(page->mWindow), FrameHandle(_FRAME_LAUNCHER));
    EXPECT_EQ(mWindows.Style(page->mWindow), _STYLE_CHILD | _STYLE_VISIBLE);
    EXPECT_EQ(mCore.mPopupPage, nullptr);
    EXPECT_FALSE(page->mShown);
    EXPECT_FALSE(Visible(Main()));
    EXPECT_FALSE(Visible(FrameHandle(_FRAME_CONFIRM)));
    EXPECT_FALSE(mCore.mLeftLauncher);
    EXPECT_FALSE(mCore.mLoginDone);
    EXPECT_TRUE(mCore.mCurrentURL.IsEmpty());
}

TEST_F(StageScenarioTest, LoaderStageRunsTheGameDirectly)
{
    mState.mMcType = McType::_LOADER;
    mState.mWindowFlags |= _FLAG_MAXIMISE_AT_START;
    ThenQuit();

    RunStage();

    EXPECT_EQ(mWindows.Parent(mCore.mGameHost), Main());
    EXPECT_EQ(mWindows.Placement(Main()), WindowPlacement::_MAXIMISED);
    EXPECT_EQ(mCore.mExitState, ExitState::_QUIT);
    EXPECT_TRUE(mWindows.HasTrayIcon(Main()));
    EXPECT_EQ(mWindows.TrayTip(Main()), String(u"Game"));
}

TEST_F(StageScenarioTest, QuitDuringTheWebStageStartsNoGame)
{
    mState.mMcType = McType::_WEB_GAME;
    mState.mStartURL = _GAME;
    // The parameters and the user's close arrive together.
    When([&] { return Page() != nullptr && !mWindows.Navigations(PageWindow()).empty(); }, [&] {
        Load(_GAME, GameParams());
        mWindows.QueueAnswer(QuestionAnswer::_YES);
        mWindows.RequestClose(Main());
    });

    RunStage();

    EXPECT_EQ(mCore.mExitState, ExitState::_QUIT);
    EXPECT_EQ(mCore.mGameHost, 0u);
    EXPECT_EQ(TraceCount("[MC] Show game window, game stage"), 1);
}

// What a page that does not (fully) deliver its parameters leads to after appTimeout.
TEST_F(StageScenarioTest, MissingParametersReloadThePageAfterTheTimeout)
{
    struct Case {
        const char* mName;
        Array<PageParam> mParams;
        bool mReloads;
    };
    const Case cases[] = {
        {"no param", {}, true},
        {"only libmd5", Params({{u"libmd5", u"0123"}}), true},
        // Two pairs without the loader address: it keeps waiting, without a timeout.
        {"libmd5 and size", Params({{u"libmd5", u"0123"}, {u"size", u"5"}}), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mName);
        mLog.Clear();
        mCore.mGameStage = GamePageStage::_NONE;
        mCore.mCurrentURL.Clear();
        mCore.mParamWaitStart = 0;
        WebWindow* page = OpenMainPage();
        Load(_GAME, test.mParams);
        Pump();
        ASSERT_EQ(mCore.mGameStage, GamePageStage::_FOUND);

        EXPECT_TRUE(ParameterPoll(0));  // starts the wait
        mNow += mState.mAppTimeout;
        EXPECT_TRUE(ParameterPoll(0));
        EXPECT_EQ(mWindows.ReloadCount(page->mWindow), 0u) << "reloaded before the time was up";
        mNow += 1;
        EXPECT_TRUE(ParameterPoll(0));
        EXPECT_EQ(mWindows.ReloadCount(page->mWindow), test.mReloads ? 1u : 0u);
        EXPECT_EQ(TraceCount("[MC] Timeout of getting game param, refresh http://op.test/game?skey=…"),
                  test.mReloads ? 1 : 0);
        EXPECT_EQ(mCore.mGameStage, GamePageStage::_FOUND);
        EXPECT_FALSE(Pump()) << "a waiting page must not end the stage";
        RemoveWebWindow(mContext, page);
    }
}

TEST_F(StageScenarioTest, TimeoutOnAFrameURLGoesBackInsteadOfReloading)
{
    mState.mQuietURLs.Append(String(_SERVERS));
    WebWindow* page = OpenMainPage();
    Load(_SERVERS);
    Pump();
    ASSERT_EQ(mCore.mGameStage, GamePageStage::_FOUND);
    ParameterPoll(0);
    mNow += mState.mAppTimeout + 1;
    ParameterPoll(0);
    EXPECT_EQ(mCore.mGameStage, GamePageStage::_NONE);
    EXPECT_EQ(mWindows.ReloadCount(page->mWindow), 0u);
}

TEST_F(StageScenarioTest, ParametersTakeTheLastValueAndTheLocalLoader)
{
    TempDir dir;
    mState.mLoaderFile = String(Wide(dir.Write("game.lod", "ELF")).c_str());
    OpenMainPage();
    Load(_GAME, Params({{u"libmd5", u"old"}, {u"liburl", u"http://cdn.test/a"}, {u"libmd5", u"new"}}));
    Pump();
    ParameterPoll(0);
    EXPECT_EQ(mCore.mGameStage, GamePageStage::_PARAMS);
    EXPECT_EQ(mCore.mGamePage, Page());
    EXPECT_TRUE(Pump()) << "taking the parameters ends the stage's loop";
    EXPECT_EQ(TraceCount("[MC] Use local loader: " + Narrow(mState.mLoaderFile.View())), 1);
}

TEST_F(StageScenarioTest, ExitURLRestartsTheLoopInsteadOfQuitting)
{
    mState.mMcType = McType::_WEB_GAME;
    mState.mStartURL = _GAME;
    mState.mExitURL = _SERVERS;
    When([&] { return Page() != nullptr && !mWindows.Navigations(PageWindow()).empty(); },
         [&] { Load(_GAME, GameParams()); });
    When([&] { return mCore.mGameStage == GamePageStage::_PARAMS && Visible(Main()); },
         [&] { mWindows.RequestClose(Main()); });

    RunStage();

    EXPECT_EQ(mCore.mExitState, ExitState::_RUNNING);
    EXPECT_TRUE(mWindows.Questions().empty());
    EXPECT_EQ(mWindows.Navigations(PageWindow()).back(), String(_SERVERS));
    // The exit page is a frame URL: the next stage is the launcher window's.
    EXPECT_EQ(mState.mMcType, McType::_LAUNCHER_PAGE);
    EXPECT_EQ(TraceCount("[MC] Switching to frame url http://op.test/servers"), 1);
    EXPECT_TRUE(mWindows.IsWindow(Main())) << "the main window outlives a close";
}

TEST_F(StageScenarioTest, QuietURLSeenTwiceIsReportedOnce)
{
    AddLoginPage(_LOGIN);
    Load(_GAME);
    Load(_GAME);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(TraceCount("[MC] Found game url"), 1);
    EXPECT_TRUE(mCore.mLeftLauncher);
}

TEST_F(StageScenarioTest, FrameURLInTheLauncherWindowIsShownAndKeepsTheLoop)
{
    // The server list is a frame URL; once also quiet, it still must not leave the launcher window.
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        if (quiet)
            mState.mQuietURLs.Append(String(_SERVERS));
        mCore.mCurrentURL.Clear();
        WebWindow* page = AddLoginPage(_LOGIN);
        mWindows.Show(FrameHandle(_FRAME_LAUNCHER), ShowCommand::_SHOW);
        Load(_SERVERS);
        EXPECT_FALSE(Pump());
        EXPECT_FALSE(mCore.mLeftLauncher);
        EXPECT_EQ(mCore.mGamePage, nullptr);
        EXPECT_EQ(Visible(page->mWindow), !quiet);
    }
}

} // namespace
} // namespace VexelTest
