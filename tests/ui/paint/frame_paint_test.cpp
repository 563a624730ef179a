// Frame windows and the IM window's title bar on the headless window system: what they paint and
// how they answer the pointer and the keyboard.
#include "support/test_support.h"
#include "ui/paint/frame_painter.h"
#include "ui/paint/window_render.h"
#include "ui/skin/web_window.h"
#include "ui/skin_test_support.h"
#include "ui/window_system/hot_key_value.h"
#include "ui/window_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Vexel;
using namespace VexelTest;

namespace {

class FramePaintTest : public ::testing::Test {
protected:
    void SetUp() override { FrameWindow::sHooks = FrameHooks(); }

    FrameWindow& Make(int type)
    {
        EXPECT_TRUE(mFrame.Create(mWindows, 1, type, u"", 10, 10, 200, 100));
        mFrame.mBackground = Solid(50, 25, 0x336699);
        FrameButton button;
        button.mRect = WindowRect{150, 10, 190, 30};
        button.mNormal = Solid(4, 4, 0x000001);
        button.mHover = Solid(4, 4, 0x000002);
        button.mPressed = Solid(4, 4, 0x000003);
        button.mHandCursor = true;
        mFrame.mButtons.Append(button);
        return mFrame;
    }
    std::intptr_t Send(_dword message, int x, int y) { return mWindows.Send(mFrame.mWindow, message, 0, PackPair(x, y)); }
    ImagePtr Render() { return RenderWindow(mWindows, mFrame.mWindow); }

    HeadlessWindowSystem mWindows;
    FrameWindow mFrame;
};

} // namespace

TEST_F(FramePaintTest, BackgroundStretchesOverTheWindowAndButtonsShowTheirState)
{
    Make(_FRAME_NORMAL);
    ImagePtr picture = Render();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 200);
    EXPECT_EQ(picture->Pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(picture->Pixel(199, 99), 0xFF336699u) << "stretched to the corner, edges not faded";
    EXPECT_EQ(Rgb(*picture, 170, 20), 0x000001u);

    EXPECT_EQ(Send(_MSG_HIT_TEST, 170, 20), _HIT_CLIENT);
    EXPECT_EQ(mFrame.mButtons[0].mState, 1);
    EXPECT_EQ(mWindows.Cursor(mFrame.mWindow), CursorShape::_HAND);
    EXPECT_EQ(Rgb(*Render(), 170, 20), 0x000002u);
    Send(_MSG_LBUTTON_DOWN, 170, 20);
    EXPECT_EQ(Rgb(*Render(), 170, 20), 0x000003u);
    Send(_MSG_MOUSE_MOVE, 171, 20);
    EXPECT_EQ(mFrame.mButtons[0].mState, 2) << "stays pressed while the pointer stays on it";

    EXPECT_EQ(Send(_MSG_HIT_TEST, 100, 50), _HIT_CAPTION) << "any other point drags the frame";
    EXPECT_EQ(mFrame.mButtons[0].mState, 0);
    EXPECT_EQ(mWindows.Cursor(mFrame.mWindow), CursorShape::_ARROW);
    Send(_MSG_MOUSE_MOVE, 170, 20);
    _dword painted = mWindows.InvalidateCount(mFrame.mWindow);
    Send(_MSG_MOUSE_LEAVE, 0, 0);
    EXPECT_EQ(mFrame.mButtons[0].mState, 0);
    EXPECT_GT(mWindows.InvalidateCount(mFrame.mWindow), painted);
}

TEST_F(FramePaintTest, ALayeredFrameKeepsItsAlphaAShapedOneIsClippedToItsShape)
{
    Make(_FRAME_LAYERED);
    mFrame.mBackground = std::make_shared<Image>(50, 25);  // fully transparent
    EXPECT_EQ(Render()->Pixel(100, 50), 0u) << "see-through";

    Array<WindowRect> shape;
    shape.Append(WindowRect{0, 0, 100, 100});
    shape.Append(WindowRect{100, 0, 200, 40});
    mFrame.mBackground = Solid(50, 25, 0x336699);
    mFrame.SetShape(shape);
    EXPECT_EQ(mFrame.mType, _FRAME_NORMAL);
    EXPECT_EQ(mWindows.ExStyle(mFrame.mWindow) & _EXSTYLE_LAYERED, 0u);
    ASSERT_EQ(mWindows.Shape(mFrame.mWindow).Length(), 2u);
    EXPECT_EQ(mWindows.Shape(mFrame.mWindow)[1], (WindowRect{100, 0, 200, 40}));
    ImagePtr picture = Render();
    EXPECT_EQ(picture->Pixel(150, 70), 0u) << "outside the shape nothing is drawn";
    EXPECT_EQ(picture->Pixel(50, 70), 0xFF336699u);
    EXPECT_EQ(Send(_MSG_HIT_TEST, 150, 70), _HIT_NOWHERE) << "presses outside the shape pass through";
    EXPECT_EQ(Send(_MSG_HIT_TEST, 150, 35), _HIT_CAPTION);
}

TEST_F(FramePaintTest, ProgressBarShowsTheDoneAndRemainingImagesAndItsPercentage)
{
    Make(_FRAME_NORMAL);
    FrameProgressBar bar;
    bar.mRect = WindowRect{0, 60, 200, 80};
    bar.mFilled = Solid(200, 20, 0x00FF00);
    bar.mEmpty = Solid(200, 20, 0xFF0000);
    bar.mColor = 0xFFFFFF;
    bar.mSize = 12;
    bar.mAlign = _ALIGN_CENTRE;
    mFrame.mProgressBars.Append(bar);
    _dword painted = mWindows.InvalidateCount(mFrame.mWindow);
    ASSERT_TRUE(mFrame.SetProgress(0, 0.95f));
    EXPECT_GT(mWindows.InvalidateCount(mFrame.mWindow), painted);
    ImagePtr picture = Render();
    EXPECT_EQ(Rgb(*picture, 2, 61), 0x00FF00u);
    EXPECT_EQ(Rgb(*picture, 188, 61), 0x00FF00u);
    EXPECT_EQ(Rgb(*picture, 191, 61), 0xFF0000u) << "95 % of 200 pixels done";
    // White text over the green and red bar: pixels with all three channels lit, near the middle.
    int text = 0, left = 200, right = 0;
    for (int y = 60; y < 80; y++)
        for (int x = 0; x < 200; x++)
            if ((Rgb(*picture, x, y) & 0x808080) == 0x808080) {
                text++;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(text, 10) << "the percentage is drawn";
    EXPECT_NEAR((left + right) / 2, 100, 6) << "centred";

    struct Case {
        float mValue;
        const char16_t* mText;
    };
    for (const Case& test : {Case{0.95f, u" 95%"}, Case{0.0f, u"  0%"}, Case{1.0f, u"100%"}, Case{-3.0f, u"  0%"},
                             Case{7.0f, u"100%"}, Case{0.004f, u"  0%"}})
        EXPECT_EQ(Narrow(ProgressText(test.mValue).View()), Narrow(test.mText)) << test.mValue;
}

TEST_F(FramePaintTest, BoxesTakePressesAndTheHotKeyBoxRecordsKeys)
{
    Make(_FRAME_TOOL);
    FrameCheckBox check;
    check.mRect = WindowRect{10, 10, 30, 30};
    mFrame.mCheckBoxes.Append(check);
    FrameHotKeyBox box;
    box.mRect = WindowRect{10, 40, 120, 60};
    box.mKey = _HOTKEY_CONTROL;
    mFrame.mHotKeyBoxes.Append(box);

    EXPECT_EQ(Send(_MSG_HIT_TEST, 20, 20), _HIT_CLIENT);
    EXPECT_EQ(Send(_MSG_HIT_TEST, 50, 50), _HIT_CLIENT);
    Send(_MSG_LBUTTON_DOWN, 20, 20);
    EXPECT_TRUE(mFrame.mCheckBoxes[0].mChecked);
    Send(_MSG_LBUTTON_DOWN, 20, 20);
    EXPECT_FALSE(mFrame.mCheckBoxes[0].mChecked);

    struct Case {
        _dword mKey, mModifiers, mStored;
        const char* mText;
    };
    const Case cases[] = {
        {'Z', _HOTKEY_CONTROL | _HOTKEY_ALT, 0x65A, "Ctrl + Alt + Z"},
        {0x11, _HOTKEY_CONTROL | _HOTKEY_SHIFT, 0x300, "Ctrl + Shift + "},  // a modifier alone
        {0x71, 0, 0x71, "F2"},
        {0x08, 0, 0, "None"},  // Backspace clears
        {0x2E, _HOTKEY_SHIFT, 0x12E, "Shift + Delete"},
        {0x63, _HOTKEY_ALT, 0x463, "Alt + Num 3"},
    };
    for (const Case& test : cases) {
        mWindows.Send(mFrame.mWindow, _MSG_KEY_DOWN, test.mKey, std::intptr_t(test.mModifiers));
        EXPECT_EQ(mFrame.mHotKeyBoxes[0].mKey, test.mStored) << test.mText;
        EXPECT_EQ(Narrow(HotKeyText(test.mStored).View()), test.mText);
    }
    EXPECT_NE(Render(), nullptr);
}

TEST_F(FramePaintTest, TheComboBoxDropsItsListDownUnderItself)
{
    Make(_FRAME_TOOL);
    FrameComboBox box;
    box.mRect = WindowRect{20, 40, 120, 60};
    box.mSize = 12;
    box.mItems.Append(u"一区");
    box.mItems.Append(u"二区");
    mFrame.mComboBoxes.Append(box);
    EXPECT_EQ(Send(_MSG_HIT_TEST, 60, 50), _HIT_CLIENT);
    Send(_MSG_LBUTTON_DOWN, 60, 50);
    WindowHandle list = mWindows.ForegroundWindow();
    ASSERT_NE(list, mFrame.mWindow) << "the list is a window of its own";
    WindowRect rect;
    ASSERT_TRUE(mWindows.GetRect(list, rect));
    EXPECT_EQ(rect.mLeft, 10 + 20);
    EXPECT_EQ(rect.mTop, 10 + 60) << "right under the box";
    EXPECT_EQ(rect.Width(), 100);
    ImagePtr picture = RenderWindow(mWindows, list);
    ASSERT_NE(picture, nullptr);

    int line = (rect.Height() - 2) / 2;
    mWindows.Send(list, _MSG_MOUSE_MOVE, 0, PackPair(50, 1 + line + line / 2));
    EXPECT_EQ(Rgb(*RenderWindow(mWindows, list), 2, 1 + line + 1), 0x0078D7u) << "the line under the pointer";
    _dword painted = mWindows.InvalidateCount(mFrame.mWindow);
    mWindows.Send(list, _MSG_LBUTTON_DOWN, 0, PackPair(50, 1 + line + line / 2));
    EXPECT_EQ(mFrame.mComboBoxes[0].mSelection, 1);
    EXPECT_FALSE(mWindows.IsWindow(list)) << "a choice closes the list";
    EXPECT_GT(mWindows.InvalidateCount(mFrame.mWindow), painted) << "the box shows the choice";

    Send(_MSG_LBUTTON_DOWN, 60, 50);
    list = mWindows.ForegroundWindow();
    mWindows.Send(list, _MSG_ACTIVATE, 0, 0);
    EXPECT_FALSE(mWindows.IsWindow(list)) << "losing the focus closes it";
    EXPECT_EQ(mFrame.mComboBoxes[0].mSelection, 1);
}

TEST_F(FramePaintTest, TheIMTitleBarDrawsItsSkinAndItsCloseButtonHides)
{
    RecordingProcedure owner;
    WindowHandle main = mWindows.CreateWindow(Desc(WindowKind::_MAIN, &owner));
    WebWindow im(mWindows);
    ASSERT_TRUE(im.Create(WebWindow::_IM, main, 100, 100, 300, 200));
    im.mCloseHides = true;
    im.mBorderColor = 0x123456;
    im.SetTitleBar(Solid(10, 30, 0x654321), Solid(16, 16, 0x000001), Solid(16, 16, 0x000002), 5, 4);
    int width = 0, height = 0;
    mWindows.GetClientSize(im.mWindow, width, height);
    EXPECT_EQ(height, 200 - 2 * WebWindow::_DIALOG_FRAME_WIDTH - 30) << "the page lies below the title bar";

    ImagePtr picture = RenderWindow(mWindows, im.mWindow);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(Rgb(*picture, 0, 100), 0x123456u);
    EXPECT_EQ(Rgb(*picture, 150, 20), 0x654321u) << "the title image stretched over the width";
    const int b = WebWindow::_DIALOG_FRAME_WIDTH;
    EXPECT_EQ(im.mCloseRect, (WindowRect{300 - 4 - b - 16, b + 5, 300 - 4 - b, b + 5 + 16}));
    int x = im.mCloseRect.mLeft + 8, y = im.mCloseRect.mTop + 8;
    EXPECT_EQ(Rgb(*picture, x, y), 0x000001u);
    EXPECT_EQ(mWindows.Send(im.mWindow, _MSG_HIT_TEST, 0, PackPair(x, y)), _HIT_CLIENT);
    EXPECT_EQ(mWindows.Send(im.mWindow, _MSG_HIT_TEST, 0, PackPair(100, 20)), _HIT_CAPTION);
    mWindows.Send(im.mWindow, _MSG_MOUSE_MOVE, 0, PackPair(x, y));
    EXPECT_EQ(Rgb(*RenderWindow(mWindows, im.mWindow), x, y), 0x000002u);

    mWindows.Show(im.mWindow, ShowCommand::_SHOW);
    mWindows.Send(im.mWindow, _MSG_LBUTTON_DOWN, 0, PackPair(x, y));
    EXPECT_FALSE(mWindows.IsVisible(im.mWindow));
    EXPECT_TRUE(mWindows.IsWindow(im.mWindow)) << "the IM window hides instead of closing";
    ASSERT_FALSE(owner.mSeen.empty());
    EXPECT_EQ(owner.mSeen.back().mMessage, _MSG_BLINK_OFF);
}
