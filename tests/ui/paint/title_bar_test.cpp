// The main window's own frame and title bar on the headless window system: layout, pictures,
// hit tests, hover, clicks, double clicks and the blink.
#include "ui/paint/window_render.h"
#include "ui/skin/main_window.h"
#include "ui/skin_test_support.h"
#include "ui/window_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vexel;
using namespace VexelTest;

namespace {

constexpr _dword _BORDER = 0x112233, _LEFT = 0xAA0000, _MIDDLE = 0x00AA00, _RIGHT = 0x0000AA;
constexpr int _B = 2, _T = 60;

struct Command {
    int mId;
    std::u16string mURL;
};
std::vector<Command> sCommands;

TitleBarItem Item(int id, _word order, _dword normal, _dword hover, _byte mask = _SHOW_ALWAYS)
{
    TitleBarItem item;
    item.mId = id;
    item.mOrder = order;
    item.mNormal = Solid(20, 20, normal);
    item.mHover = Solid(20, 20, hover);
    item.mShowMask = mask;
    item.mURL = u"http://127.0.0.1/item";
    return item;
}

class TitleBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sCommands.clear();
        mMain.mTitleLeft = Solid(100, _T, _LEFT);
        mMain.mTitleMiddle = Solid(10, _T, _MIDDLE);
        mMain.mTitleRight = Solid(100, _T, _RIGHT);
        mMain.mBorderWidth = _B;
        mMain.mBorderColor = _BORDER;
        mMain.mMenuTop = 30;
        mMain.mMenuLeft = 100;
        mMain.mMenuRight = 50;
        mMain.mMenuGap = 2;
        mMain.mHooks.mOnCommand = [](int id, const char16_t*, const char16_t* url) {
            sCommands.push_back(Command{id, url});
        };
        // The embedded skin's button orders: close 1, maximise and restore 2, minimise 3, tray 4.
        mMain.AddTitleBarButton(Item(1011, 4, 0x000011, 0x0000F1));
        mMain.AddTitleBarButton(Item(1007, 1, 0x000012, 0x0000F2));
        mMain.AddTitleBarButton(Item(1010, 3, 0x000013, 0x0000F3));
        mMain.AddTitleBarButton(Item(1008, 2, 0x000014, 0x0000F4, 254));
        mMain.AddTitleBarButton(Item(1009, 2, 0x000015, 0x0000F5, 253));
        mMain.AddTitleBarItem(Item(1001, 1, 0x000021, 0x0000E1), false);
        mMain.AddTitleBarItem(Item(1012, 1, 0x000031, 0x0000D1), true);
        ASSERT_TRUE(mMain.Create(mWindows, 800, 600, u"Title", 0));
        Pump(mWindows);
    }

    ImagePtr Render()
    {
        Pump(mWindows);
        ImagePtr picture = RenderWindow(mWindows, mMain.mWindow);
        EXPECT_NE(picture, nullptr);
        return picture;
    }
    const TitleBarItem& Button(int id)
    {
        for (const TitleBarItem& item : mMain.mButtons)
            if (item.mId == id)
                return item;
        throw std::string("no button");
    }
    const TitleBarItem& Left() { return mMain.mLeftItems[0]; }
    const TitleBarItem& Right() { return mMain.mRightItems[0]; }
    std::intptr_t Send(_dword message, int x, int y) { return mWindows.Send(mMain.mWindow, message, 0, PackPair(x, y)); }
    static int CentreX(const TitleBarItem& item) { return (item.mHitRect.mLeft + item.mHitRect.mRight) / 2; }
    static int CentreY(const TitleBarItem& item) { return (item.mHitRect.mTop + item.mHitRect.mBottom) / 2; }

    FakeClock mClock;
    HeadlessWindowSystem mWindows{mClock.Function()};
    MainWindow mMain;
};

} // namespace

TEST_F(TitleBarTest, PaintsTheFrameAndLaysOutTheRowsWithButtonsSwappingByPlacement)
{
    ImagePtr picture = Render();
    EXPECT_EQ(Rgb(*picture, 0, 0), _BORDER);
    EXPECT_EQ(Rgb(*picture, 799, 300), _BORDER);
    EXPECT_EQ(Rgb(*picture, 400, 599), _BORDER);
    EXPECT_EQ(Rgb(*picture, _B, 50), _LEFT);
    EXPECT_EQ(Rgb(*picture, 300, 50), _MIDDLE);
    EXPECT_EQ(Rgb(*picture, 797, 50), _RIGHT);
    EXPECT_EQ(Rgb(*picture, 400, 300), 0xFFFFFFu) << "the client area";

    // Buttons right to left from the right border: close, maximise, minimise, tray.
    EXPECT_EQ(Button(1007).mHitRect, (WindowRect{776, 2, 796, 22}));
    EXPECT_EQ(Button(1008).mHitRect, (WindowRect{754, 2, 774, 22}));
    EXPECT_EQ(Button(1009).mHitRect, TitleBarItem::_HIDDEN_RECT) << "restore only when maximised";
    EXPECT_EQ(Button(1010).mHitRect, (WindowRect{732, 2, 752, 22}));
    EXPECT_EQ(Button(1011).mHitRect, (WindowRect{710, 2, 730, 22}));
    EXPECT_EQ(Rgb(*picture, 785, 12), 0x000012u);
    EXPECT_EQ(Left().mHitRect, (WindowRect{104, 32, 124, 52})) << "gap after the left margin";
    EXPECT_EQ(Right().mHitRect, (WindowRect{726, 32, 746, 52})) << "gap before the right margin";

    mWindows.Show(mMain.mWindow, ShowCommand::_MAXIMISE);
    picture = Render();
    ASSERT_EQ(picture->Width(), 1920);
    EXPECT_EQ(Rgb(*picture, 0, 50), _LEFT) << "no border when maximised";
    EXPECT_EQ(Button(1008).mHitRect, TitleBarItem::_HIDDEN_RECT);
    EXPECT_EQ(Button(1009).mHitRect, (WindowRect{1876, 0, 1896, 20}));
    EXPECT_EQ(Rgb(*picture, 1886, 10), 0x000015u);
}

TEST_F(TitleBarTest, ChildrenLieInsideTheBorderAndBelowTheTitleBar)
{
    int width = 0, height = 0;
    ASSERT_TRUE(mWindows.GetClientSize(mMain.mWindow, width, height));
    EXPECT_EQ(width, 800 - 2 * _B);
    EXPECT_EQ(height, 600 - 2 * _B - _T);
    WindowDesc desc = Desc(WindowKind::_GAME_HOST, nullptr, mMain.mWindow);
    desc.mWidth = width;
    desc.mHeight = height;
    WindowHandle child = mWindows.CreateWindow(desc);
    WindowRect outer, inner;
    mWindows.GetRect(mMain.mWindow, outer);
    mWindows.GetRect(child, inner);
    EXPECT_EQ(inner.mLeft - outer.mLeft, _B);
    EXPECT_EQ(inner.mTop - outer.mTop, _B + _T);

    mWindows.Show(mMain.mWindow, ShowCommand::_MAXIMISE);
    Pump(mWindows);
    mWindows.GetClientSize(mMain.mWindow, width, height);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1040 - _T) << "a maximised window fills the work area, without border";
}

TEST_F(TitleBarTest, HoverFollowsThePointerOneItemAtATime)
{
    Render();
    _dword painted = mWindows.InvalidateCount(mMain.mWindow);
    Send(_MSG_MOUSE_MOVE, CentreX(Button(1007)), CentreY(Button(1007)));
    EXPECT_EQ(Button(1007).mState, 1);
    EXPECT_GT(mWindows.InvalidateCount(mMain.mWindow), painted);
    EXPECT_EQ(Rgb(*Render(), CentreX(Button(1007)), CentreY(Button(1007))), 0x0000F2u) << "the hover picture";

    Send(_MSG_MOUSE_MOVE, CentreX(Left()), CentreY(Left()));
    int hovered = 0;
    for (auto* row : {&mMain.mButtons, &mMain.mLeftItems, &mMain.mRightItems})
        for (const TitleBarItem& item : *row)
            hovered += item.mState;
    EXPECT_EQ(hovered, 1);
    EXPECT_EQ(Left().mState, 1);
    painted = mWindows.InvalidateCount(mMain.mWindow);
    Send(_MSG_MOUSE_MOVE, CentreX(Left()) + 1, CentreY(Left()));
    EXPECT_EQ(mWindows.InvalidateCount(mMain.mWindow), painted) << "no repaint while nothing changes";

    Send(_MSG_MOUSE_LEAVE, 0, 0);
    EXPECT_EQ(Left().mState, 0);
    EXPECT_EQ(Rgb(*Render(), CentreX(Left()), CentreY(Left())), 0x000021u);
}

TEST_F(TitleBarTest, APressOnAnItemSendsItsCommandAndNeverMovesTheWindow)
{
    Render();
    EXPECT_EQ(Send(_MSG_HIT_TEST, CentreX(Right()), CentreY(Right())), _HIT_CLIENT);
    EXPECT_EQ(Send(_MSG_HIT_TEST, Right().mHitRect.mLeft, CentreY(Right())), _HIT_CAPTION) << "edges are outside";
    EXPECT_EQ(Send(_MSG_HIT_TEST, 400, 20), _HIT_CAPTION) << "between items the title bar drags";
    EXPECT_EQ(Send(_MSG_HIT_TEST, 400, 300), _HIT_CLIENT);
    EXPECT_EQ(Send(_MSG_HIT_TEST, 1, 300), _HIT_LEFT);
    EXPECT_EQ(Send(_MSG_HIT_TEST, 0, 0), _HIT_TOP_LEFT);
    EXPECT_EQ(Send(_MSG_HIT_TEST, 799, 599), _HIT_BOTTOM_RIGHT);

    Send(_MSG_LBUTTON_DOWN, CentreX(Right()), CentreY(Right()));
    Send(_MSG_LBUTTON_DOWN, 400, 20);
    ASSERT_EQ(sCommands.size(), 1u);
    EXPECT_EQ(sCommands[0].mId, 1012);
    EXPECT_EQ(sCommands[0].mURL, u"http://127.0.0.1/item");

    mMain.mResizable = false;
    EXPECT_EQ(Send(_MSG_HIT_TEST, 0, 0), _HIT_CAPTION) << "no sizing border on a fixed window";
}

TEST_F(TitleBarTest, DoubleClickAboveTheMenuLineMaximisesAndRestores)
{
    Render();
    Send(_MSG_LBUTTON_DOUBLE, 400, 40);
    EXPECT_EQ(mWindows.Placement(mMain.mWindow), WindowPlacement::_NORMAL) << "the menu line ignores it";
    Send(_MSG_LBUTTON_DOUBLE, 400, 10);
    EXPECT_EQ(mWindows.Placement(mMain.mWindow), WindowPlacement::_MAXIMISED);
    Pump(mWindows);
    Send(_MSG_LBUTTON_DOUBLE, 400, 10);
    EXPECT_EQ(mWindows.Placement(mMain.mWindow), WindowPlacement::_NORMAL);
}

TEST_F(TitleBarTest, AHiddenItemShowsAfterItsMaskIsUpdated)
{
    mMain.AddTitleBarItem(Item(1015, 0, 0x000041, 0x0000C1, _SHOW_NEVER), false);
    Render();
    EXPECT_EQ(mMain.mLeftItems[0].mHitRect, TitleBarItem::_HIDDEN_RECT);
    EXPECT_EQ(Left().mId, 1015);
    EXPECT_EQ(mMain.mLeftItems[1].mHitRect.mLeft, 104) << "a hidden item takes no room";

    mMain.UpdateTitleBarItem(1015, u"", u"", _SHOW_ALWAYS);
    Render();
    EXPECT_EQ(mMain.mLeftItems[0].mHitRect, (WindowRect{104, 32, 124, 52}));
    EXPECT_EQ(mMain.mLeftItems[1].mHitRect.mLeft, 126);
}

TEST_F(TitleBarTest, AMiddleImageWiderThanTheRoomGivesOneTile)
{
    mMain.mTitleMiddle = Solid(700, _T, _MIDDLE);
    ImagePtr picture = Render();
    EXPECT_EQ(Rgb(*picture, 650, 50), _MIDDLE);
    EXPECT_EQ(Rgb(*picture, 750, 50), _RIGHT) << "the right image lies over the tile";
}

TEST_F(TitleBarTest, TheBlinkingItemAlternatesWithItsLabelBackground)
{
    TitleBarItem& im = mMain.mRightItems[0];
    im.mLabelBack = Solid(30, 20, 0x777777);
    Render();
    int x = CentreX(Right()), y = CentreY(Right());
    mMain.SetBlinkItem(1012);
    mMain.AnimateTitleBar();  // starts the timing
    mClock.mNow += 499;
    mMain.AnimateTitleBar();
    EXPECT_EQ(Rgb(*Render(), x, y), 0x000031u) << "not before half a second";
    mClock.mNow += 1;
    _dword painted = mWindows.InvalidateCount(mMain.mWindow);
    mMain.AnimateTitleBar();
    EXPECT_GT(mWindows.InvalidateCount(mMain.mWindow), painted);
    EXPECT_EQ(Rgb(*Render(), x, y), 0x777777u) << "covered by its label background";
    mClock.mNow += 500;
    mMain.AnimateTitleBar();  // timing starts again after a toggle
    EXPECT_EQ(Rgb(*Render(), x, y), 0x777777u);
    mClock.mNow += 500;
    mMain.AnimateTitleBar();
    EXPECT_EQ(Rgb(*Render(), x, y), 0x000031u) << "its normal look again";

    mClock.mNow += 500;
    mMain.AnimateTitleBar();
    mClock.mNow += 500;
    mMain.AnimateTitleBar();
    ASSERT_EQ(Rgb(*Render(), x, y), 0x777777u);
    mMain.SetBlinkItem(0);
    EXPECT_EQ(Rgb(*Render(), x, y), 0x000031u) << "stopping never leaves the item covered";
    mClock.mNow += 5000;
    mMain.AnimateTitleBar();
    mMain.AnimateTitleBar();
    EXPECT_EQ(mMain.mBlinkCount, 0);
}
