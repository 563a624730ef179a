// The skinned windows on screen: what the X server shows equals the same records painted off
// screen on the headless window system; hover, clicks and the window buttons on the real pointer.
#include "gtk_test_support.h"
#include "ui/paint/window_render.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"
#include "ui/skin_test_support.h"

using namespace Vexel;
using namespace VexelTest;

namespace {

// Checks the skinned windows in two ways: the screen is compared pixel by pixel with the same
// window rendered on a headless window system, and the real pointer is moved, clicked and dragged
// to see hover pictures, commands and window moves. Skin and the build lambda set up both copies
// alike, so a difference can come only from the way to the screen. The window is shown, and its
// place and a few known pixels are waited for, before anything is compared, because the X server
// works asynchronously. Commands sent by the title bar are collected in sCommands, which the tests
// share.
constexpr int _WIDTH = 800, _HEIGHT = 600;

std::vector<int> sCommands;

// The normal and hover pictures are plain colours that differ, so a single pixel tells which one
// is drawn. They are 24 x 24, which is why the tests look 12 pixels into a hit rectangle.
TitleBarItem Item(int id, _word order, _dword normal, _dword hover, _byte mask = _SHOW_ALWAYS)
{
    TitleBarItem item;
    item.mId = id;
    item.mOrder = order;
    item.mNormal = Solid(24, 24, normal);
    item.mHover = Solid(24, 24, hover);
    item.mShowMask = mask;
    return item;
}

// A title bar with a border, title text, a menu item with a label and the four window buttons.
void Skin(MainWindow& main)
{
    main.mTitleLeft = Solid(120, 60, 0x503820);
    // This narrow picture fills the bar between the two side pictures. At a width of 800 that is
    // from 120 to 680, so the tests read its colour at x = 200.
    main.mTitleMiddle = Solid(16, 60, 0x604830);
    main.mTitleRight = Solid(120, 60, 0x402810);
    main.mBorderWidth = 2;
    main.mBorderColor = 0x806040;
    main.mTitleFont = u"Sans";
    main.mTitleColor = 0xFFE0A0;
    main.mMenuTop = 30;
    main.mMenuLeft = 40;
    main.mMenuRight = 120;
    main.mMenuGap = 4;
    main.mMenuFont = u"Sans";
    // The hook captures nothing and writes to the namespace's vector, which SetUp therefore
    // empties before each test.
    main.mHooks.mOnCommand = [](int id, const char16_t*, const char16_t*) { sCommands.push_back(id); };
    main.AddTitleBarButton(Item(1007, 1, 0x000012, 0x0000F2));
    main.AddTitleBarButton(Item(1010, 3, 0x000013, 0x0000F3));
    // This button and the next have the same order because they share one place in the row. Their
    // masks leave out one bit each, 254 bit 0 and 253 bit 1, so that 1008 shows in the normal
    // state and 1009 when maximised.
    main.AddTitleBarButton(Item(1008, 2, 0x000014, 0x0000F4, 254));
    main.AddTitleBarButton(Item(1009, 2, 0x000015, 0x0000F5, 253));
    TitleBarItem menu = Item(1001, 1, 0x002100, 0x00E100);
    menu.mLabel = u"Refresh";
    main.AddTitleBarItem(menu, false);
}

class GtkSkinTest : public GtkWindowTest {
protected:
    void SetUp() override { sCommands.clear(); }

    // Pixels of the window on screen that differ from the picture; text edges may differ a little
    // in their anti-aliasing, nothing else may.
    int Differences(const WindowRect& rect, const Image& picture, int tolerance = 48)
    {
        int differing = 0;
        // Reading the root window gives what is really visible, including anything that lies over
        // the window. The rectangle must be fully on the screen, or the X server rejects the
        // request.
        XImage* shown = XGetImage(mX.Native(), DefaultRootWindow(mX.Native()), rect.mLeft, rect.mTop,
                                  unsigned(rect.Width()), unsigned(rect.Height()), AllPlanes, ZPixmap);
        for (int y = 0; y < rect.Height(); y++)
            for (int x = 0; x < rect.Width(); x++) {
                // The top byte is dropped on both sides, since only the picture has a meaningful
                // alpha there.
                _dword a = _dword(XGetPixel(shown, x, y)) & 0xFFFFFF, b = picture.Pixel(x, y) & 0xFFFFFF;
                for (int shift : {0, 8, 16})
                    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) {
                        // A pixel counts once, however many of its channels are off. With a
                        // tolerance of 48, channels of 0x30 and 0x60 still pass and 0x30 and 0x61
                        // do not.
                        differing++;
                        break;
                    }
            }
        XDestroyImage(shown);
        return differing;
    }
    // A pixel of the window where the server has it; no colour while the server has no window.
    unsigned ScreenPixel(const MainWindow& main, int x, int y)
    {
        WindowRect rect = ServerRect(main.mWindow);
        // The value returned without a window has its top byte set, so it equals none of the
        // 24-bit colours the tests wait for.
        return rect.Width() > 0 ? mX.Pixel(rect.mLeft + x, rect.mTop + y) : 0xFFFFFFFF;
    }
    // Returns a reference into the window's own list, so a hit rectangle read through it follows
    // later layouts. An unknown id gives the first button, so the list must not be empty.
    const TitleBarItem& Button(const MainWindow& main, int id)
    {
        for (const TitleBarItem& item : main.mButtons)
            if (item.mId == id)
                return item;
        return main.mButtons[0];
    }
};

TEST_F(GtkSkinTest, TheTitleBarOnScreenEqualsTheOffScreenPicture)
{
    HeadlessWindowSystem headless;
    MainWindow offScreen;
    Skin(offScreen);
    ASSERT_TRUE(offScreen.Create(headless, _WIDTH, _HEIGHT, u"Vexel title", 0));
    // Messages still waiting from the creation are handled before the picture is taken.
    Pump(headless);
    ImagePtr expected = RenderWindow(headless, offScreen.mWindow);
    ASSERT_NE(expected, nullptr);

    MainWindow main;
    Skin(main);
    ASSERT_TRUE(main.Create(mWindows, _WIDTH, _HEIGHT, u"Vexel title", 0));
    mWindows.Show(main.mWindow, ShowCommand::_SHOW);
    WindowRect rect;
    mWindows.GetRect(main.mWindow, rect);
    ASSERT_EQ(rect.Width(), _WIDTH);
    ASSERT_TRUE(WaitUntilAt(main.mWindow, rect)) << ::testing::PrintToString(ServerRect(main.mWindow));
    // One pixel of the border and one of the middle picture show that the bar has been painted;
    // being in the right place does not yet prove that.
    ASSERT_TRUE(RunUntil(mWindows, [&] { return ScreenPixel(main, 0, 0) == 0x806040 && ScreenPixel(main, 200, 10) == 0x604830; }));
    mX.SaveScreen(rect, "main-window");
    // Only the title text's and the label's edges may differ.
    int differing = Differences(rect, *expected);
    // The limit is tight against the 480000 pixels of an 800 x 600 window, so a misplaced button
    // of 24 x 24, 576 pixels, would already fail.
    EXPECT_LT(differing, 200);
    RecordProperty("differing_pixels", differing);
    EXPECT_EQ(ScreenPixel(main, 0, 0), 0x806040u) << "the border";
}

TEST_F(GtkSkinTest, HoverClicksAndTheWindowButtonsOnScreen)
{
    MainWindow main;
    Skin(main);
    ASSERT_TRUE(main.Create(mWindows, _WIDTH, _HEIGHT, u"Vexel title", 0));
    mWindows.Show(main.mWindow, ShowCommand::_SHOW);
    WindowRect before;
    mWindows.GetRect(main.mWindow, before);
    ASSERT_TRUE(WaitUntilAt(main.mWindow, before)) << ::testing::PrintToString(ServerRect(main.mWindow));
    ASSERT_TRUE(RunUntil(mWindows, [&] { return ScreenPixel(main, 0, 0) == 0x806040; }));

    // Hover: the pointer on the menu item shows its hover picture; off it, the normal one.
    const TitleBarItem& menu = main.mLeftItems[0];
    // Hit rectangles count from the window's corner, so the window's position is added wherever
    // the pointer is moved.
    int imageX = menu.mHitRect.mLeft + 12, imageY = menu.mHitRect.mTop + 12;
    EXPECT_EQ(ScreenPixel(main, imageX, imageY), 0x002100u);
    mX.MoveTo(before.mLeft + imageX, before.mTop + imageY);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return ScreenPixel(main, imageX, imageY) == 0x00E100; }));
    mX.SaveScreen(WindowRect{before.mLeft, before.mTop, before.mRight, before.mTop + 80}, "title-bar-hover");
    // This point is far below the title bar, whose pictures are 60 high.
    mX.MoveTo(before.mLeft + 400, before.mTop + 300);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return ScreenPixel(main, imageX, imageY) == 0x002100; }));

    // A click on the item sends its command and does not move the window.
    mX.Click(before.mLeft + imageX, before.mTop + imageY);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return !sCommands.empty(); }));
    EXPECT_EQ(sCommands, (std::vector<int>{1001}));
    // A wrong move of the window would come later than the command, so it gets time to happen
    // before both the recorded and the server's rectangle are compared.
    Settle(mWindows);
    WindowRect after;
    mWindows.GetRect(main.mWindow, after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(ServerRect(main.mWindow), before);

    // Maximise and restore swap in the button row by the window's state.
    const TitleBarItem& maximise = Button(main, 1008);
    int buttonX = maximise.mHitRect.mLeft + 12, buttonY = maximise.mHitRect.mTop + 12;
    EXPECT_EQ(ScreenPixel(main, buttonX, buttonY), 0x000014u);
    mWindows.Show(main.mWindow, ShowCommand::_MAXIMISE);
    ASSERT_TRUE(RunUntil(mWindows, [&] {
        const TitleBarItem& restore = Button(main, 1009);
        // The button is looked up anew on each try because maximising lays out the row again. The
        // left edge is tested first, so no pixel is read for a button that is still hidden.
        return restore.mHitRect.mLeft >= 0 &&
               ScreenPixel(main, restore.mHitRect.mLeft + 12, restore.mHitRect.mTop + 12) == 0x000015;
    }));
    EXPECT_EQ(Button(main, 1008).mHitRect, TitleBarItem::_HIDDEN_RECT);
    mX.SaveScreen(mWindows.WorkArea(), "main-window-maximised");
    mWindows.Show(main.mWindow, ShowCommand::_RESTORE);
    ASSERT_TRUE(RunUntil(mWindows, [&] {
        const TitleBarItem& again = Button(main, 1008);
        return again.mHitRect.mLeft >= 0 &&
               ScreenPixel(main, again.mHitRect.mLeft + 12, again.mHitRect.mTop + 12) == 0x000014;
    }));
}

TEST_F(GtkSkinTest, AFrameWindowOnScreenEqualsTheOffScreenPicture)
{
    auto build = [](FrameWindow& frame) {
        frame.mBackground = Solid(40, 30, 0x2A4A6A);
        FrameButton button;
        button.mRect = WindowRect{250, 10, 290, 40};
        button.mNormal = Solid(8, 8, 0x00AA00);
        button.mHover = Solid(8, 8, 0x00FF00);
        frame.mButtons.Append(button);
        FrameLabel label;
        label.mRect = WindowRect{20, 60, 280, 90};
        label.mText = u"Choose a server";
        label.mFont = u"Sans";
        label.mColor = 0xFFFFFF;
        label.mSize = 16;
        frame.mLabels.Append(label);
    };
    HeadlessWindowSystem headless;
    FrameWindow offScreen;
    // The position differs from that of the window on screen, which does not matter because the
    // picture starts at the window's own corner.
    ASSERT_TRUE(offScreen.Create(headless, 1, _FRAME_NORMAL, u"", 0, 0, 300, 120));
    build(offScreen);
    ImagePtr expected = RenderWindow(headless, offScreen.mWindow);
    ASSERT_NE(expected, nullptr);

    FrameWindow frame;
    ASSERT_TRUE(frame.Create(mWindows, 1, _FRAME_NORMAL, u"", 200, 150, 300, 120));
    // The skin is in place before the window is shown, so its first paint already has the
    // background, button and label.
    build(frame);
    mWindows.Show(frame.mWindow, ShowCommand::_SHOW);
    WindowRect rect{200, 150, 500, 270};
    ASSERT_TRUE(WaitUntilAt(frame.mWindow, rect)) << ::testing::PrintToString(ServerRect(frame.mWindow));
    // The first point is 5 pixels inside the frame. The second is the middle of the button: 200 +
    // 270 across and 150 + 25 down.
    ASSERT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(205, 155) == 0x2A4A6A && mX.Pixel(470, 175) == 0x00AA00; }));
    mX.SaveScreen(rect, "frame-window");
    EXPECT_LT(Differences(rect, *expected), 150);

    // Hover changes the button's picture; a drag anywhere else moves the frame.
    mX.MoveTo(470, 175);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(470, 175) == 0x00FF00; }));
    // In the frame this is the point (20, 10), left of the button and above the label, so the
    // press starts a drag.
    mX.MoveTo(220, 160);
    mX.Button(true);
    Settle(mWindows);
    // Five steps of 20 and 10 move the pointer by 100 and 50 in all, which takes the frame from
    // (200, 150) to (300, 200). Settling after each step lets the program handle the motion while
    // the button is still down.
    for (int step = 1; step <= 5; step++) {
        mX.MoveTo(220 + step * 20, 160 + step * 10);
        Settle(mWindows);
    }
    mX.Button(false);
    const WindowRect moved{300, 200, 600, 320};
    ASSERT_TRUE(WaitUntilAt(frame.mWindow, moved)) << ::testing::PrintToString(ServerRect(frame.mWindow));
    WindowRect recorded;
    mWindows.GetRect(frame.mWindow, recorded);
    EXPECT_EQ(recorded, moved);
}

} // namespace
