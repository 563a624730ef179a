// The IM and video windows on the headless window system: placement, hiding instead of closing,
// new-message blinking, the server name, the video window's place inside the main window and its
// stacking with the main window's activation.
#include "launcher/core/launcher_duties.h"
#include "launcher/stage_fixture.h"
#include "ui/skin/command_list.h"

namespace VexelTest {

namespace {

using namespace Vexel;

class IMVideoTest : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        mState.mImWidth = 300;
        mState.mImHeight = 400;
        mState.mImTitleSuffix = u" - chat";
        mState.mWidth = 1000;
        mState.mHeight = 700;
        OpenMainPage();
        WindowRect main;
        mWindows.GetRect(Main(), main);
        mMain = main;
        Pump();
    }
    // Item 1012 drawn at this place of the main window.
    void PlaceIMItem(int left, int top, int right, int bottom)
    {
        TitleBarItem item;
        item.mId = _CMD_IM;
        item.mHitRect = WindowRect{left, top, right, bottom};
        mMainWindow.AddTitleBarItem(item, true);
    }
    WebWindow* IM() const { return mCore.mImWindow; }
    WebWindow* Video() const { return mCore.mVideoWindow; }
    WindowRect Rect(WindowHandle window) const
    {
        WindowRect rect;
        mWindows.GetRect(window, rect);
        return rect;
    }

    WindowRect mMain;
};

TEST_F(IMVideoTest, TheIMWindowIsPlacedUnderItsItemInsideTheMainWindow)
{
    struct Case {
        int mItemLeft;  // -100: the item is not drawn
        int mImX, mImY;
        int mExpectX, mExpectY;
    };
    const int right = mMain.mRight, top = mMain.mTop, left = mMain.mLeft;
    for (const Case& c : {Case{100, 0, 0, left + 100, top + 30},
                          // Too near the right edge: kept 6 pixels inside it.
                          Case{mMain.Width() - 50, 0, 0, right - 6 - 300, top + 30},
                          // No item: near the screen's top right corner.
                          Case{-100, 0, 0, 1920 - 300 - 30, 60},
                          // A place given by the script wins.
                          Case{100, 40, 50, 40, 50}}) {
        mMainWindow.mRightItems.Clear();
        PlaceIMItem(c.mItemLeft, c.mItemLeft < 0 ? -100 : 10, c.mItemLeft + 40, c.mItemLeft < 0 ? -100 : 30);
        mState.mImX = c.mImX;
        mState.mImY = c.mImY;
        OpenIMWindow(u"http://op.test/im", u"Chat", true);
        ASSERT_NE(IM(), nullptr);
        WindowRect rect = Rect(IM()->mWindow);
        EXPECT_EQ(rect.mLeft, c.mExpectX) << c.mItemLeft;
        EXPECT_EQ(rect.mTop, c.mExpectY) << c.mItemLeft;
        EXPECT_EQ(rect.Width(), 300);
    }
}

TEST_F(IMVideoTest, TheIMWindowOpensHiddenTogglesAndHidesWhenClosed)
{
    OpenIMWindow(u"", u"Chat", true);
    EXPECT_EQ(IM(), nullptr);  // no address, no window

    OpenIMWindow(u"http://op.test/im", u"Chat", true);
    ASSERT_NE(IM(), nullptr);
    WindowHandle im = IM()->mWindow;
    EXPECT_EQ(mWindows.Navigations(im), std::vector<String>{String(u"http://op.test/im")});
    EXPECT_EQ(mWindows.Title(im), String(u"Chat"));
    EXPECT_EQ(mWindows.PageFeatures(im), _PAGE_PLUGINS);
    EXPECT_TRUE(IM()->mCloseHides);
    // Item 1012 opens it: it shows once its page has loaded.
    mMainWindow.mBlinkItem = _CMD_IM;
    ToggleIMWindow(u"http://op.test/im", u"Chat");
    EXPECT_FALSE(Visible(im));
    EXPECT_EQ(mMainWindow.mBlinkItem, 0);
    mWindows.LoadPage(im, u"http://op.test/im", {});
    Pump();
    EXPECT_TRUE(Visible(im));
    // The next click hides it, the one after shows it again, in front.
    ToggleIMWindow(u"http://op.test/im", u"Chat");
    EXPECT_FALSE(Visible(im));
    ToggleIMWindow(u"http://op.test/im", u"Chat");
    EXPECT_TRUE(Visible(im));
    EXPECT_EQ(mWindows.ForegroundWindow(), im);

    // Closing it hides it and stops the blinking.
    mMainWindow.mBlinkItem = _CMD_IM;
    mWindows.RequestClose(im);
    Pump();
    EXPECT_TRUE(mWindows.IsWindow(im));
    EXPECT_FALSE(Visible(im));
    EXPECT_FALSE(IM()->mShown);
    EXPECT_EQ(mMainWindow.mBlinkItem, 0);
    EXPECT_EQ(mWindows.Navigations(im).size(), 1u);
}

TEST_F(IMVideoTest, ANewMessageShowsTheHiddenIMWindowMinimisedAndBlinksUntilRestored)
{
    OpenIMWindow(u"http://op.test/im", u"Chat", true);
    WindowHandle im = IM()->mWindow;
    mWindows.Send(im, 1224, 0, 0);
    EXPECT_TRUE(Visible(im));
    EXPECT_EQ(mWindows.Placement(im), WindowPlacement::_MINIMISED);
    EXPECT_EQ(mWindows.FlashCount(im), 1u);
    EXPECT_EQ(mMainWindow.mBlinkItem, _CMD_IM);
    EXPECT_EQ(TraceCount("webpage got new msg"), 1);
    Pump();

    mWindows.Show(im, ShowCommand::_RESTORE);
    Pump();
    EXPECT_EQ(mMainWindow.mBlinkItem, 0);
    EXPECT_EQ(TraceCount("webpage restored, clear blur"), 1);

    // In front already: the main window is not told.
    mWindows.SetForeground(im);
    mWindows.Send(im, 1224, 0, 0);
    EXPECT_EQ(mMainWindow.mBlinkItem, 0);
    EXPECT_EQ(TraceCount("webpage got new msg, but window foreground"), 1);
}

TEST_F(IMVideoTest, TheServerNameTitlesTheIMWindowAndTheMainWindowsItem)
{
    PlaceIMItem(100, 10, 140, 30);
    OpenIMWindow(u"http://op.test/im", u"Chat", true);
    mWindows.Send(IM()->mWindow, 1225, std::uintptr_t(u"Server 7"), 1);
    EXPECT_EQ(mWindows.Title(IM()->mWindow), String(u"Server 7 - chat"));
    EXPECT_EQ(mMainWindow.FindTitleBarItem(_CMD_IM)->mLabel, String(u"Server 7"));
}

TEST_F(IMVideoTest, TheVideoWindowStaysInsideTheMainWindowAndFollowsIt)
{
    EXPECT_FALSE(OpenVideoWindow(10, 60, 200, 150, u"Video", u""));
    ASSERT_TRUE(OpenVideoWindow(10, 60, 200, 150, u"Video", u"http://op.test/video"));
    WindowHandle video = Video()->mWindow;
    Pump();
    EXPECT_TRUE(Visible(video));  // shown at once, loaded or not
    EXPECT_EQ(Rect(video), (WindowRect{mMain.mLeft + 10, mMain.mTop + 60, mMain.mLeft + 210, mMain.mTop + 210}));
    EXPECT_NE(mWindows.ExStyle(video) & _EXSTYLE_TOPMOST, 0u);
    EXPECT_FALSE(Video()->mCloseHides);

    // Dragged out above and to the right: stopped 50 pixels below the top, at the right edge.
    mWindows.Move(video, mMain.mRight + 100, mMain.mTop - 40, 200, 150);
    Pump();
    EXPECT_EQ(Rect(video), (WindowRect{mMain.mRight - 200, mMain.mTop + 50, mMain.mRight, mMain.mTop + 200}));

    // The main window moves: the video window keeps its place in it.
    mWindows.Move(Main(), mMain.mLeft + 30, mMain.mTop + 20, mMain.Width(), mMain.Height());
    Pump();
    EXPECT_EQ(Rect(video), (WindowRect{mMain.mRight + 30 - 200, mMain.mTop + 70, mMain.mRight + 30, mMain.mTop + 220}));

    // Another program is active: the video window is no longer above everything.
    mWindows.Send(Main(), _MSG_ACTIVATE, 0, 0);
    EXPECT_EQ(mWindows.ExStyle(video) & _EXSTYLE_TOPMOST, 0u);
    mWindows.Send(Main(), _MSG_ACTIVATE, 1, 0);
    EXPECT_NE(mWindows.ExStyle(video) & _EXSTYLE_TOPMOST, 0u);
}

TEST_F(IMVideoTest, TheVideoWindowsCloseButtonClosesItForGood)
{
    auto closeImage = std::make_shared<Image>(16, 12);
    ASSERT_TRUE(OpenVideoWindow(10, 60, 200, 150, u"Video", u"http://op.test/video"));
    WebWindow* video = Video();
    video->SetTitleBar(nullptr, closeImage, nullptr, 2, 4);
    // Where the painting put it.
    video->mCloseRect = WindowRect{170, 5, 186, 17};
    WindowHandle window = video->mWindow;
    int x = video->mCloseRect.mLeft + 5, y = video->mCloseRect.mTop + 5;

    // The title bar drags; the button is a button.
    EXPECT_EQ(mWindows.Send(window, _MSG_HIT_TEST, 0, PackPair(20, 10)), _HIT_CAPTION);
    EXPECT_EQ(mWindows.Send(window, _MSG_HIT_TEST, 0, PackPair(x, y)), _HIT_CLIENT);
    mWindows.Send(window, _MSG_MOUSE_MOVE, 0, PackPair(x, y));
    EXPECT_TRUE(video->mCloseHovered);
    mWindows.Send(window, _MSG_MOUSE_LEAVE, 0, 0);
    EXPECT_FALSE(video->mCloseHovered);

    mWindows.Send(window, _MSG_LBUTTON_DOWN, 0, PackPair(x, y));
    Pump();
    EXPECT_FALSE(mWindows.IsWindow(window));
    // The next "openvideo" makes a new one.
    ASSERT_TRUE(OpenVideoWindow(10, 60, 200, 150, u"Video", u"http://op.test/video"));
    EXPECT_NE(Video()->mWindow, window);
    EXPECT_TRUE(mWindows.IsWindow(Video()->mWindow));
    CloseIMAndVideoWindows();
    EXPECT_EQ(Video(), nullptr);
}

} // namespace

} // namespace VexelTest
