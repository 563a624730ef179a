// The main window's and the frames' messages and commands: page commands, change server, the
// confirm window, closing frames, refresh.
#include "launcher/stage_fixture.h"

#include "common/variable.h"
#include "launcher/core/launcher_messages.h"

namespace VexelTest {
namespace {

using namespace Vexel;

// Sends the main window and the frames the messages that pages, scripts, menu items and close
// boxes cause, then checks windows, navigations, trace and exit state. Send handles a message
// before it returns, while Post leaves it for Pump. Pump returns true when a quit message was
// among those taken; page changes such as log-off, refresh and change of server post one as well
// as the end of the program, so tests about ending also look at mCore.mExitState.
constexpr const char16_t* _GAME = u"http://op.test/game";

class StageMessagesTest : public StageTest {
protected:
    // Both pointers travel as plain integers in the message parameters. They need to stay valid
    // only during the call, since Send returns after the handler has run, and its result is the
    // handler's answer to the page.
    std::intptr_t Invoke(const char16_t* command, InvokeArguments* arguments = nullptr)
    {
        return mWindows.Send(Main(), _MSG_INVOKE, reinterpret_cast<std::uintptr_t>(command),
                             reinterpret_cast<std::intptr_t>(arguments));
    }
    // Names and URLs are parallel lists, so index 1 means "Two" at s2.test. The current server is
    // "One", which makes choice 0 the same server, choice 1 another and choice 2 out of range. The
    // combo box id 5 is the one Choose sends, and the label receives the name after a switch.
    void FillServers()
    {
        ServerInfo& info = mCore.mServerInfo;
        for (const char16_t* name : {u"One", u"Two"})
            info.mServerNames.Append(String(name));
        for (const char16_t* url : {u"http://s1.test/game", u"http://s2.test/game"})
            info.mServerURLs.Append(String(url));
        info.mServerName = u"One";
        FrameWindow* servers = MakeFrame(_FRAME_SERVER);
        servers->mComboBoxes.Append(FrameComboBox{});
        servers->mComboBoxes[0].mId = 5;
        servers->mLabels.Append(FrameLabel{});
    }
    // Needs FillServers first. The message carries the frame index and the combo box id; the
    // handler reads the selection from the box itself.
    void Choose(int server)
    {
        mState.mFrames[_FRAME_SERVER]->mComboBoxes[0].mSelection = server;
        mWindows.Send(Main(), _MSG_CS, _FRAME_SERVER, 5);
    }
};

TEST_F(StageMessagesTest, KickCommandLogsOffToTheExitOrLogOffPage)
{
    // The command word for a kick is not fixed: it is whatever mKickFunc holds.
    mState.mKickFunc = u"kick";
    OpenMainPage();
    // Without exit or log-off page the kick does nothing.
    Invoke(u"kick");
    EXPECT_FALSE(Pump());
    EXPECT_TRUE(mWindows.Navigations(PageWindow()).empty());

    mCore.mServerInfo.mLogoffURL = u"http://op.test/logoff";
    Invoke(u"kick");
    EXPECT_TRUE(Pump());
    EXPECT_EQ(mWindows.Navigations(PageWindow()).back(), String(u"http://op.test/logoff"));
    EXPECT_EQ(TraceCount("[MC] Logoff to http://op.test/logoff"), 1);

    // With both pages set, the exit page wins over the log-off page.
    mState.mExitURL = u"http://op.test/exit";
    Invoke(u"kick");
    EXPECT_TRUE(Pump());
    EXPECT_EQ(mWindows.Navigations(PageWindow()).back(), String(u"http://op.test/exit"));
    // Three includes the first kick, which was traced although it led nowhere.
    EXPECT_EQ(TraceCount("[MC] _WM_INVOKE called, kick"), 3);
}

TEST_F(StageMessagesTest, EmptyCommandIsNoKickWhenNoKickFunctionIsSet)
{
    OpenMainPage();
    // mKickFunc is left empty here, so a plain comparison would take an empty command for a kick.
    // The log-off page is set so that such a match would show up as a quit message and a
    // navigation.
    mCore.mServerInfo.mLogoffURL = u"http://op.test/logoff";
    Invoke(nullptr);
    Invoke(u"");
    EXPECT_FALSE(Pump());
    EXPECT_TRUE(mWindows.Navigations(PageWindow()).empty());
    EXPECT_EQ(TraceCount("[MC] _WM_INVOKE called, "), 2);
}

TEST_F(StageMessagesTest, PageCommandsRefreshLoginDoneAndOpenVideo)
{
    OpenMainPage();
    Invoke(u"refresh");  // no arguments: nothing
    EXPECT_FALSE(Pump());

    InvokeArguments arguments;
    Variable url(u"", Variable::_TYPE_TEXT);
    url.SetText(u"http://op.test/again");
    arguments.Append(url);
    Invoke(u"refresh", &arguments);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(mWindows.Navigations(PageWindow()).back(), String(u"http://op.test/again"));

    // What the launcher handles answers 1 to the sender.
    EXPECT_EQ(Invoke(u"logindone"), 1);
    EXPECT_TRUE(mCore.mLoginDone);

    // The list still holds the one URL from the refresh, where six arguments are needed; the trace
    // ends with the count found.
    EXPECT_EQ(Invoke(u"openvideo", &arguments), 0) << "not opened";
    EXPECT_EQ(TraceCount("[MC] Open video param count error 1"), 1);
    Variable number(u"", Variable::_TYPE_INT32);
    number.SetInteger(100);
    arguments.Clear();
    // Four integers, then two texts: left, top, width, height, title and address, in the order
    // OpenVideoWindow takes them.
    for (int i = 0; i < 6; i++)
        arguments.Append(i < 4 ? number : url);
    EXPECT_EQ(Invoke(u"openvideo", &arguments), 1);
    // The answer replaces the arguments too: whether the window opened.
    ASSERT_EQ(arguments.Length(), 1u);
    EXPECT_EQ(arguments[0].Kind(), Variable::_TYPE_BOOL);
    EXPECT_TRUE(arguments[0].GetBool());
    EXPECT_NE(mCore.mVideoWindow, nullptr);
}

TEST_F(StageMessagesTest, ChangeToAnotherServerSwitchesWithoutAsking)
{
    FillServers();
    WebWindow* old = OpenMainPage();
    // The handle is kept by value because the switch destroys this window and a new page takes its
    // id.
    WindowHandle oldWindow = old->mWindow;
    // Marks the old page as the one with the game, so that the switch can be seen to clear the
    // pointer.
    mCore.mGamePage = old;
    Choose(1);
    EXPECT_TRUE(Pump());
    EXPECT_TRUE(mWindows.Questions().empty());
    // A fresh page in the old one's place, on the new server's address.
    EXPECT_FALSE(mWindows.IsWindow(oldWindow));
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(mWindows.Parent(PageWindow()), Main());
    // Exactly one navigation shows that this window is new and was sent straight to the chosen
    // server.
    EXPECT_EQ(mWindows.Navigations(PageWindow()), std::vector<String>{String(u"http://s2.test/game")});
    EXPECT_EQ(mCore.mGamePage, nullptr);
    EXPECT_EQ(mCore.mServerInfo.mServerName, String(u"Two"));
    EXPECT_EQ(mState.mFrames[_FRAME_SERVER]->mLabels[0].mText, String(u"Two"));
    EXPECT_EQ(TraceCount("[MC] Change server to Two"), 1);
}

TEST_F(StageMessagesTest, ChangeToTheSameServerAsksFirst)
{
    FillServers();
    OpenMainPage();
    // The question is asked while Choose runs, so the answer has to be waiting.
    mWindows.QueueAnswer(QuestionAnswer::_NO);
    Choose(0);
    EXPECT_FALSE(Pump());
    ASSERT_EQ(mWindows.Questions().size(), 1u);
    EXPECT_EQ(mWindows.Questions()[0].mText, String(u"Same server, reload?"));
    EXPECT_TRUE(mWindows.Navigations(PageWindow()).empty());

    mWindows.QueueAnswer(QuestionAnswer::_YES);
    Choose(0);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(mWindows.Navigations(PageWindow()), std::vector<String>{String(u"http://s1.test/game")});

    // A choice beyond the list does nothing.
    Choose(2);
    EXPECT_FALSE(Pump());
    // Still the two questions from the two choices of server 0; an index past the list is dropped
    // before anything is asked.
    EXPECT_EQ(mWindows.Questions().size(), 2u);
}

TEST_F(StageMessagesTest, SameServerWithConfirmWindowRefreshesOnOK)
{
    FillServers();
    FrameWindow* confirm = MakeFrame(_FRAME_CONFIRM);
    // The confirm window's text goes to the label with id 1, found below at index 1 because the
    // labels are added in id order.
    for (int id : {0, 1}) {
        confirm->mLabels.Append(FrameLabel{});
        confirm->mLabels.Last().mId = id;
    }
    OpenMainPage();
    // The page becomes visible only after a load, and the refresh at the end reloads the visible
    // page.
    Load(_GAME);
    Pump();
    Choose(0);
    EXPECT_TRUE(mWindows.Questions().empty());
    EXPECT_TRUE(Visible(confirm->mWindow));
    // The confirm window does not block as a message box does, so the action is remembered here
    // until _MSG_CONFIRM arrives, and then reset.
    EXPECT_EQ(mState.mPendingConfirm, _CONFIRM_REFRESH);
    EXPECT_EQ(confirm->mLabels[1].mText, String(u"Same server, reload?"));

    mWindows.Send(Main(), _MSG_CONFIRM, _FRAME_CONFIRM, 0);
    EXPECT_FALSE(Visible(confirm->mWindow));
    EXPECT_EQ(mState.mPendingConfirm, _CONFIRM_NONE);
    // No game runs, so the refresh reloads the visible page.
    EXPECT_EQ(mWindows.ReloadCount(PageWindow()), 1u);
}

TEST_F(StageMessagesTest, QuitThroughTheConfirmWindow)
{
    MakeFrame(_FRAME_CONFIRM);
    OpenMainPage();
    mWindows.RequestClose(Main());
    // The close request has only opened the question: no quit message yet, and the main window
    // still exists.
    EXPECT_FALSE(Pump());
    EXPECT_EQ(mState.mPendingConfirm, _CONFIRM_QUIT);
    EXPECT_EQ(mCore.mExitState, ExitState::_RUNNING);
    EXPECT_TRUE(mWindows.IsWindow(Main()));

    // With the main window hidden, the script's OK reaches the launcher window instead.
    mWindows.Show(Main(), ShowCommand::_HIDE);
    SendLauncherMessage(mContext, _MSG_CONFIRM, _FRAME_CONFIRM, 0);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(mCore.mExitState, ExitState::_QUIT);
}

TEST_F(StageMessagesTest, QuitQuestionAnswers)
{
    struct Case {
        QuestionAnswer mAnswer;
        bool mQuits;
    };
    // _FAILED quits just as _YES does; of the three answers, _NO alone keeps the program running.
    for (const Case& test : {Case{QuestionAnswer::_YES, true}, Case{QuestionAnswer::_FAILED, true},
                             Case{QuestionAnswer::_NO, false}}) {
        mCore.mExitState = ExitState::_RUNNING;
        OpenMainPage();
        mWindows.QueueAnswer(test.mAnswer);
        mWindows.Post(Main(), _MSG_COMMAND, _CMD_CLOSE, 0);
        EXPECT_EQ(Pump(), test.mQuits);
        EXPECT_EQ(mCore.mExitState, test.mQuits ? ExitState::_QUIT : ExitState::_RUNNING);
    }
    // While a question is open, another close asks nothing more.
    mCore.mExitState = ExitState::_ASKING;
    // The exit state itself guards against a second question. The count stays at 3, one for each
    // case in the loop above.
    EXPECT_FALSE(QuitQuestion(Main(), u""));
    EXPECT_EQ(mWindows.Questions().size(), 3u);
}

TEST_F(StageMessagesTest, ClosingFramesFourToSixEndsTheProgram)
{
    for (int index : {_FRAME_PLUGIN, _FRAME_PLUGIN_DONE, _FRAME_PROGRESS}) {
        SCOPED_TRACE(index);
        // Each round ends in _HANDOVER, so the state is reset to show that the next frame sets it
        // again.
        mCore.mExitState = ExitState::_RUNNING;
        MakeFrame(index);
        mWindows.Show(FrameHandle(index), ShowCommand::_SHOW);
        mWindows.RequestClose(FrameHandle(index));
        EXPECT_TRUE(Pump());
        EXPECT_EQ(mCore.mExitState, ExitState::_HANDOVER);
    }
    // Other frames only hide.
    mCore.mExitState = ExitState::_RUNNING;
    MakeFrame(_FRAME_SERVER);
    mWindows.Show(FrameHandle(_FRAME_SERVER), ShowCommand::_SHOW);
    mWindows.RequestClose(FrameHandle(_FRAME_SERVER));
    EXPECT_FALSE(Pump());
    EXPECT_FALSE(Visible(FrameHandle(_FRAME_SERVER)));
    EXPECT_TRUE(mWindows.IsWindow(FrameHandle(_FRAME_SERVER)));
    EXPECT_EQ(mCore.mExitState, ExitState::_RUNNING);
}

TEST_F(StageMessagesTest, FrameCloseButtons)
{
    FrameWindow* progress = MakeFrame(_FRAME_PROGRESS);
    FrameHooks hooks = FrameWindow::sHooks;
    // The hook is called directly, without mouse messages. The progress frame ends the program
    // with no question, and the state becomes _HANDOVER, not _QUIT.
    hooks.mOnButton(_BUTTON_CLOSE, nullptr, *progress);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(mCore.mExitState, ExitState::_HANDOVER);

    // The launcher window's close button asks, then closes it.
    mCore.mExitState = ExitState::_RUNNING;
    mWindows.QueueAnswer(QuestionAnswer::_YES);
    hooks.mOnButton(_BUTTON_CLOSE, nullptr, *mCore.mLauncherWindow);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(mCore.mExitState, ExitState::_QUIT);
    // The single question belongs to the launcher window; closing the progress frame added none.
    EXPECT_EQ(mWindows.Questions().size(), 1u);

    hooks.mOnButton(_BUTTON_MINIMISE, nullptr, *progress);
    EXPECT_EQ(mWindows.Placement(progress->mWindow), WindowPlacement::_MINIMISED);
}

TEST_F(StageMessagesTest, NoticesAndFrameMessages)
{
    OpenMainPage();
    // Unlike the user's close, this notice ends the program without a question, so no answer is
    // queued.
    mWindows.Send(Main(), _MSG_CLOSE_NOTICE, 0, 0);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(mCore.mExitState, ExitState::_QUIT);
    EXPECT_EQ(TraceCount("[MC] Notify to be closed"), 1);

    MakeFrame(_FRAME_BOSS_KEY);
    mWindows.Show(FrameHandle(_FRAME_BOSS_KEY), ShowCommand::_SHOW);
    mWindows.Send(Main(), _MSG_CLOSEFRM, _FRAME_BOSS_KEY, 0);
    EXPECT_FALSE(Visible(FrameHandle(_FRAME_BOSS_KEY)));
    mWindows.Send(Main(), _MSG_CLOSEFRM, 99, 0);  // no such frame: nothing

    // The counts are compared for growth, because the number of repaints one message causes is not
    // what matters.
    _dword painted = mWindows.InvalidateCount(Main());
    mWindows.Send(Main(), _MSG_GAME_SERVER_NAME, reinterpret_cast<std::uintptr_t>(u"Dragon"), 0);
    EXPECT_EQ(TraceCount("[MC] Got gs name: Dragon"), 1);
    EXPECT_GT(mWindows.InvalidateCount(Main()), painted) << "the title bar shows the new label";
    // What the server information changed in the title bar is repainted when asked.
    painted = mWindows.InvalidateCount(Main());
    EXPECT_EQ(mWindows.Send(Main(), _MSG_NC_PAINT, 1, 0), 0);
    EXPECT_GT(mWindows.InvalidateCount(Main()), painted);

    // The IM window's news makes its title-bar item blink until the user has seen it.
    mWindows.Send(Main(), _MSG_NEW_IM_MESSAGE, 0, 0);
    EXPECT_EQ(mMainWindow.mBlinkItem, _CMD_IM);
    EXPECT_EQ(TraceCount("[MC] Got new message"), 1);
    mWindows.Send(Main(), _MSG_BLINK_OFF, 0, 0);
    EXPECT_EQ(mMainWindow.mBlinkItem, 0);
    EXPECT_EQ(TraceCount("[MC] Clear blur state"), 1);
}

TEST_F(StageMessagesTest, MainWindowShownBesideTheLoginPageIsHiddenAgain)
{
    OpenMainPage();
    // The flag and the visible launcher window together stand for the login stage; activating the
    // launcher window then makes it hide the main window.
    mCore.mLauncherStageActive = true;
    mWindows.Show(FrameHandle(_FRAME_LAUNCHER), ShowCommand::_SHOW);
    mWindows.Send(FrameHandle(_FRAME_LAUNCHER), _MSG_ACTIVATE, 1, 0);
    EXPECT_FALSE(Visible(Main()));
    EXPECT_EQ(TraceCount("[MC] !!!!!!Mainwindow"), 1);
}

TEST_F(StageMessagesTest, RefreshWithoutGameReloadsTheVisiblePageEachTime)
{
    OpenMainPage();
    Load(_GAME);
    Pump();
    ASSERT_TRUE(Visible(PageWindow()));
    // Both commands are queued before either is handled, so two reloads prove that the second is
    // not merged with the first or dropped.
    mWindows.Post(Main(), _MSG_COMMAND, _CMD_REFRESH, 0);
    mWindows.Post(Main(), _MSG_COMMAND, _CMD_REFRESH, 0);
    Pump();
    EXPECT_EQ(mWindows.ReloadCount(PageWindow()), 2u);
    EXPECT_EQ(mWindows.StopCount(PageWindow()), 0u) << "a stop would cancel the reload";
}

TEST_F(StageMessagesTest, ResizeFitsThePagesOfTheMainWindowOnly)
{
    AddLoginPage(u"http://op.test/login");
    // The login page sits in the launcher window. Its handle is kept to check later that its width
    // is still the 400 given by AddLoginPage.
    WindowHandle login = PageWindow();
    ASSERT_TRUE(CreateMainWindowOnce());
    WebWindow* menuPage = AddWebWindow(mContext, 7, WebWindow::_CHILD_PAGE, Main(), 0, 0, 10, 10);
    mWindows.Move(Main(), 0, 0, 640, 480);
    Pump();
    int width = 0, height = 0;
    mWindows.GetClientSize(menuPage->mWindow, width, height);
    // The page was made 10 by 10 and now fills the main window's whole client area, which is as
    // large as the window itself.
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    mWindows.GetClientSize(login, width, height);
    EXPECT_EQ(width, 400);
}

TEST_F(StageMessagesTest, MenuPagesReplaceTheGamePage)
{
    OpenMainPage();
    Load(_GAME);
    Pump();
    // A menu command's number is also the id of its page: command 5 makes web window 5 when there
    // is none yet.
    mWindows.Post(Main(), _MSG_COMMAND, 5, 0);
    Pump();
    WebWindow* forum = FindWebWindow(mContext, 5);
    ASSERT_NE(forum, nullptr);
    EXPECT_FALSE(Visible(PageWindow()));
    // The forum page has not loaded anything here, so the test checks its mShown flag and not
    // whether its window is visible.
    EXPECT_TRUE(forum->mShown);

    mWindows.Post(Main(), _MSG_COMMAND, _CMD_GAME, 0);
    Pump();
    EXPECT_TRUE(Visible(PageWindow()));
    EXPECT_FALSE(forum->mShown);
}

TEST_F(StageMessagesTest, LogOffMessageGoesToTheLogOffPage)
{
    OpenMainPage();
    mWindows.Send(Main(), _MSG_LOGOFF, 0, 0);  // no log-off page yet: nothing
    EXPECT_FALSE(Pump());
    mCore.mServerInfo.mLogoffURL = u"http://op.test/logoff";
    // No exit page is set, so the log-off page is the target, and the quit message follows as it
    // does for a kick.
    mWindows.Send(Main(), _MSG_LOGOFF, 0, 0);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(mWindows.Navigations(PageWindow()).back(), String(u"http://op.test/logoff"));
}

TEST_F(StageMessagesTest, CleanCacheQuestion)
{
    mState.mCleanCaption = u"Clean";
    mState.mCleanText = u"Delete the cache?";
    AddLoginPage(u"http://op.test/login");
    mWindows.QueueAnswer(QuestionAnswer::_YES);
    AskCleanCache(mContext);
    ASSERT_EQ(mWindows.Questions().size(), 1u);
    EXPECT_EQ(mWindows.Questions()[0].mText, String(u"Delete the cache?"));
    EXPECT_EQ(mWindows.Questions()[0].mCaption, String(u"Clean"));
    EXPECT_EQ(mWindows.Questions()[0].mOwner, FrameHandle(_FRAME_LAUNCHER)) << "the launcher window, not its page";
    // A message box is answered on the spot, so nothing is left pending.
    EXPECT_EQ(mState.mPendingConfirm, _CONFIRM_NONE);

    // With a confirm window the question goes there instead.
    FrameWindow* confirm = MakeFrame(_FRAME_CONFIRM);
    confirm->mLabels.Append(FrameLabel{});
    // The only label has id 1 but lies at index 0, which shows that the text is placed by id and
    // not by position.
    confirm->mLabels[0].mId = 1;
    AskCleanCache(mContext);
    EXPECT_EQ(mWindows.Questions().size(), 1u);
    EXPECT_TRUE(Visible(confirm->mWindow));
    EXPECT_EQ(mState.mPendingConfirm, _CONFIRM_CLEAN_CACHE);
    EXPECT_EQ(confirm->mLabels[0].mText, String(u"Delete the cache?"));
}

TEST_F(StageMessagesTest, ServerWindowHangsUnderItsTitleBarItem)
{
    FrameWindow* servers = MakeFrame(_FRAME_SERVER, _FRAME_NORMAL, 200, 150);
    TitleBarItem item;
    item.mId = _CMD_DROP_DOWN;
    // The rectangle is relative to the main window. The server window lines up its right edge with
    // the item's right edge and its top with the item's bottom: left is 760 - 200 = 560, and
    // bottom is 40 + 150 = 190.
    item.mHitRect = WindowRect{700, 10, 760, 40};
    mMainWindow.AddTitleBarItem(item, true);
    OpenMainPage();
    WindowRect main;
    mWindows.GetRect(Main(), main);

    mWindows.Post(Main(), _MSG_COMMAND, _CMD_DROP_DOWN, 0);
    Pump();
    WindowRect rect;
    mWindows.GetRect(servers->mWindow, rect);
    EXPECT_EQ(rect, (WindowRect{main.mLeft + 760 - 200, main.mTop + 40, main.mLeft + 760, main.mTop + 190}));
    EXPECT_TRUE(Visible(servers->mWindow));

    // The user menu toggles the same window; a click in the main window hides it too.
    mWindows.Post(Main(), _MSG_COMMAND, _CMD_USER, 0);
    Pump();
    EXPECT_FALSE(Visible(servers->mWindow));
    mWindows.Post(Main(), _MSG_COMMAND, _CMD_USER, 0);
    // Queued behind the command that shows the window again, so one Pump shows it and then hides
    // it.
    mWindows.Post(Main(), _MSG_LBUTTON_DOWN, 0, 0);
    Pump();
    EXPECT_FALSE(Visible(servers->mWindow));
}

} // namespace
} // namespace VexelTest
