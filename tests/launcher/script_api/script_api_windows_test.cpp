// The window-building methods of `_launcher`: frame windows, their controls and the title bar.
#include "launcher/launcher_fixture.h"
#include "launcher/script_api/vexel_launcher_button.h"

using namespace VexelTest;
using Vexel::WindowRect;

TEST_F(LauncherTest, NewFrameWinMakesEachFrameOnce)
{
    Run("_launcher:newFrameWin(2, 'Boss key', 10, 20, 349, 164, 2)");
    ASSERT_EQ(LastError(), "");
    Vexel::FrameWindow* frame = mState.mFrames[2];
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->mIndex, 2);
    EXPECT_EQ(frame->mType, Vexel::_FRAME_TOOL);
    EXPECT_EQ(Text(mWindows.Title(frame->mWindow)), "Boss key");
    WindowRect rect;
    ASSERT_TRUE(mWindows.GetRect(frame->mWindow, rect));
    EXPECT_EQ(rect, (WindowRect{10, 20, 359, 184}));
    EXPECT_FALSE(mWindows.IsVisible(frame->mWindow)) << "frames start hidden";

    Run("_launcher:newFrameWin(2, 'Again', 0, 0, 50, 50, 0):newFrameWin(7, 'Seventh', 0, 0, 50, 50, 0)");
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(mState.mFrames[2], frame) << "a second call keeps the first window";
    EXPECT_EQ(Text(mWindows.Title(frame->mWindow)), "Boss key");
    for (Vexel::FrameWindow* other : mState.mFrames)
        EXPECT_TRUE(other == nullptr || other == frame || other == mState.mFrames[0]) << "index 7 makes nothing";
}

TEST_F(LauncherTest, ResizeMovesTheFrame)
{
    Run("_launcher:resize(5, 6, 300, 200, 0):resize(1, 1, 10, 10, 3)");
    Vexel::FrameWindow* frame = mState.mFrames[0];
    WindowRect rect;
    ASSERT_TRUE(mWindows.GetRect(frame->mWindow, rect));
    EXPECT_EQ(rect, (WindowRect{5, 6, 305, 206}));
    EXPECT_EQ(frame->mWidth, 300);
    EXPECT_EQ(frame->mHeight, 200);
}

TEST_F(LauncherTest, ControlsLandOnTheirFrame)
{
    mState.mBossKeyEnabled = true;
    mState.mBossKey = 0x241;
    Run("local L = _launcher\n"
        "L:addCloseButton(1, 2, 3, 4, 'a.png', 'b.png', 'c.png')\n"  // no index: frame 0
        "L:addMinimizeButton(5, 6, 7, 8, '', '', '', 0)\n"
        "L:addComboBox(3, 10, 11, 12, 13, 'Sans', 0x010203, 14, 0xffffff, 0)\n"
        "L:addLabel(4, 20, 21, 22, 23, 'text', 'Serif', 0xfff064, 15, 1, 0)\n"
        "L:addCheckBox(5, 30, 31, 15, 15, 0)\n"
        "L:addHotkeyBox(6, 40, 41, 100, 20, 'Mono', 0xfff064, 12, 0xffff00, 0)\n"
        "L:addProgressBar(7, 19, 109, 288, 14, 'Sans', 0xffffff, 14, 1, 'done.png', 'left.png', 0)");
    ASSERT_EQ(LastError(), "");
    Vexel::FrameWindow& frame = *mState.mFrames[0];
    ASSERT_EQ(frame.mButtons.Length(), 2u);
    EXPECT_EQ(frame.mButtons[0].mAction, Vexel::_BUTTON_CLOSE);
    EXPECT_EQ(frame.mButtons[0].mRect, (WindowRect{1, 2, 4, 6}));
    EXPECT_EQ(frame.mButtons[0].mNormal, nullptr) << "a picture the program does not carry is null";
    EXPECT_EQ(frame.mButtons[1].mAction, Vexel::_BUTTON_MINIMISE);

    Vexel::FrameComboBox* combo = frame.FindComboBox(3);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->mRect, (WindowRect{10, 11, 22, 24}));
    EXPECT_EQ(Text(combo->mFont), "Sans");
    EXPECT_EQ(combo->mTextColor, 0x010203u);
    EXPECT_EQ(combo->mBackColor, 0xffffffu);

    Vexel::FrameLabel* label = frame.FindLabel(4);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(Text(label->mText), "text");
    EXPECT_EQ(label->mColor, 0xfff064u);
    EXPECT_EQ(label->mSize, 15);
    EXPECT_EQ(label->mAlign, Vexel::_ALIGN_CENTRE);

    ASSERT_NE(frame.FindCheckBox(5), nullptr);
    EXPECT_TRUE(frame.FindCheckBox(5)->mChecked) << "starts as the boss key setting";
    ASSERT_NE(frame.FindHotKeyBox(6), nullptr);
    EXPECT_EQ(frame.FindHotKeyBox(6)->mKey, 0x241u);

    Vexel::FrameProgressBar* bar = frame.FindProgressBar(7);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->mRect, (WindowRect{19, 109, 307, 123}));
    EXPECT_EQ(bar->mAlign, Vexel::_ALIGN_CENTRE);
    EXPECT_EQ(bar->mValue, 0.0f);
}

TEST_F(LauncherTest, ControlsOnAMissingFrameAreIgnored)
{
    Run("local L = _launcher\n"
        "L:addCloseButton(1, 2, 3, 4, '', '', '', 1):addLabel(1, 0, 0, 1, 1, 't', '', 0, 1, 0, 9)\n"
        "L:addCheckBox(5, 30, 31, 15, 15, 6):setBackground('bg.png', 4):setupRegion('shape.rgn', 5)");
    EXPECT_EQ(LastError(), "");
    for (int index = 1; index < Vexel::_STATE_FRAME_COUNT; index++)
        EXPECT_EQ(mState.mFrames[index], nullptr);
    EXPECT_EQ(mState.mFrames[0]->mButtons.Length(), 0u);
}

TEST_F(LauncherTest, UserButtonsAreHeldByTheirFrameAndCallTheirHandler)
{
    Run("clicks = 0\n"
        "local button = _launcher:addUserButton(960, 709, 59, 17, '', '', '', 1, 0)\n"
        "function button.onClick(self) clicks = clicks + 1; seen = self end\n"
        "kept = button");
    ASSERT_EQ(LastError(), "");
    Vexel::FrameWindow& frame = *mState.mFrames[0];
    ASSERT_EQ(frame.mButtons.Length(), 1u);
    const Vexel::FrameButton& record = frame.mButtons[0];
    EXPECT_EQ(record.mAction, Vexel::_BUTTON_USER);
    EXPECT_TRUE(record.mHandCursor);
    EXPECT_EQ(record.mRect, (WindowRect{960, 709, 1019, 726}));
    auto* button = dynamic_cast<Vexel::VexelLauncherButton*>(record.mButton);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Binding()->mHoldCount, 1u);

    Run("kept = nil; collectgarbage(); collectgarbage()");
    ASSERT_TRUE(button->Click()) << "the frame keeps the button and its handler after the script let go";
    EXPECT_EQ(RunNumber("return clicks"), 1);
    EXPECT_EQ(RunNumber("return seen.typeid"), 30);
}

TEST_F(LauncherTest, UserButtonOnAMissingFrameIsNilAndItsHandlerAnError)
{
    EXPECT_EQ(RunText("return tostring(_launcher:addUserButton(0, 0, 10, 10, '', '', '', 0, 3))"), "nil");
    EXPECT_EQ(RunText("return tostring(_launcher:addUserButton(0, 0, 10, 10, '', '', '', 0, 7))"), "nil");
    Run("local button = _launcher:addUserButton(0, 0, 10, 10, '', '', '', 0, 5)\n"
        "function button.onClick() end");
    EXPECT_NE(LastError().find("test.lua\"]:2: attempt to index local 'button'"), std::string::npos) << LastError();
}

TEST_F(LauncherTest, TitleBarItemsFillTheirRowsAndTheCommandList)
{
    Run("local L = _launcher\n"
        "L:addCustomURLMenu(false, 1, 0, '', '', '', '', 'Welcome', 3, 'blur.png')\n"
        "L:addCustomDropDownMenu(false, 3, '', '', '', 'server_name', 'list_name', 'server_url')\n"
        "L:addCustomUserMenu(false, 2, '', '', '', '', 'user_name', 'logout_url', 2, 'blur.png')\n"
        "L:addCustomIMMenu(true, 7, '', '', '', 'VIP', 'gsurl', 'gsopen', 2, '', '')\n"
        "L:addCustomBossMenu(true, 1, '', '', '', 'Boss', 2, '')\n"
        "L:addCustomRefreshMenu(true, 6, '', '', '', 'Refresh', 2, '')\n"
        "L:addCustomURLMenu(true, 3, 0, 'http://127.0.0.1/site', '', '', '', 'Site', 2, '')\n"
        "L:addCustomCleanMenu(true, 4, '', '', '', 'Clean')\n"
        "L:addCustomGameMenu(true, 5, '', '', '', 'Game', 1)");
    ASSERT_EQ(LastError(), "");
    auto ids = [](const Vexel::Array<Vexel::TitleBarItem>& row) {
        std::vector<int> out;
        for (const Vexel::TitleBarItem& item : row)
            out.push_back(item.mId);
        return out;
    };
    EXPECT_EQ(ids(mMainWindow.mLeftItems), (std::vector<int>{0, 1015, 1014}));
    EXPECT_EQ(ids(mMainWindow.mRightItems), (std::vector<int>{1017, 0, 1003, 1000, 1001, 1012}));
    EXPECT_EQ(mMainWindow.mLeftItems[0].mShowMask, Vexel::_SHOW_ALWAYS);
    EXPECT_EQ(Text(mMainWindow.mLeftItems[0].mLabel), "Welcome");
    EXPECT_EQ(mMainWindow.mLeftItems[0].mLabelOffset, 3);
    EXPECT_EQ(mMainWindow.mLeftItems[1].mShowMask, Vexel::_SHOW_NEVER) << "the user item waits for server data";
    EXPECT_EQ(mMainWindow.mLeftItems[2].mShowMask, Vexel::_SHOW_NEVER);
    EXPECT_EQ(mMainWindow.mRightItems[5].mShowMask, Vexel::_SHOW_NEVER);
    EXPECT_EQ(Text(mMainWindow.mRightItems[1].mURL), "http://127.0.0.1/site");

    EXPECT_EQ(Text(mState.mUserNameKey), "user_name");
    EXPECT_EQ(Text(mState.mLogoffKey), "logout_url");
    EXPECT_EQ(Text(mState.mServerNameKey), "server_name");
    EXPECT_EQ(Text(mState.mListNameKey), "list_name");
    EXPECT_EQ(Text(mState.mListURLKey), "server_url");
    EXPECT_EQ(Text(mState.mImURLKey), "gsurl");
    EXPECT_EQ(Text(mState.mImFlagKey), "gsopen");

    const Vexel::Array<Vexel::CommandEntry>& commands = mState.mCommands.Entries();
    ASSERT_EQ(commands.Length(), 9u);
    for (const Vexel::CommandEntry& entry : commands)
        EXPECT_TRUE(entry.mCustom) << entry.mId;
    EXPECT_EQ(commands[6].mId, 0);
    EXPECT_EQ(Text(commands[6].mURL), "http://127.0.0.1/site");
    EXPECT_EQ(Text(commands[6].mCaption), "Site");
    EXPECT_TRUE(commands[6].mRightJustify);
}

TEST_F(LauncherTest, MaximiseAndRestoreShareAPlaceAndShowInTurn)
{
    Run("local L = _launcher\n"
        "L:addCustomCloseButton(1, '', '', '')\n"
        "L:addCustomMaxButton(2, '', '', '', 'ignored text')\n"
        "L:addCustomRestoreButton(2, '', '', '')\n"
        "L:addCustomTrayButton(4, '', '', '')\n"
        "L:addCustomMinButton(3, '', '', '')");
    ASSERT_EQ(LastError(), "");
    const Vexel::Array<Vexel::TitleBarItem>& buttons = mMainWindow.mButtons;
    ASSERT_EQ(buttons.Length(), 5u);
    std::vector<int> ids;
    for (const Vexel::TitleBarItem& item : buttons)
        ids.push_back(item.mId);
    EXPECT_EQ(ids, (std::vector<int>{1007, 1008, 1009, 1010, 1011}));
    EXPECT_EQ(buttons[1].mOrder, buttons[2].mOrder);
    EXPECT_EQ(buttons[1].mShowMask, 254);
    EXPECT_EQ(buttons[2].mShowMask, 253);
    // Exactly one of the two is drawn in either state of the window.
    for (Vexel::_byte state : {Vexel::_SHOW_WHEN_MAXIMISED, Vexel::_SHOW_WHEN_NORMAL})
        EXPECT_NE((buttons[1].mShowMask & state) != 0, (buttons[2].mShowMask & state) != 0);
    EXPECT_TRUE(mMainWindow.mLeftItems.Length() == 0 && mMainWindow.mRightItems.Length() == 0);
}

TEST_F(LauncherTest, MainWindowMethodsNeedItsRecord)
{
    mState.mMainWindow = nullptr;
    Run("local L = _launcher\n"
        "L:addCustomCloseButton(1, '', '', ''):addCustomBossMenu(true, 1, '', '', '', 'Boss', 2, '')\n"
        "L:addCustomUserMenu(false, 2, '', '', '', '', 'user_name', 'logout_url', 2, '')\n"
        "L:setBackgroundLogo('logo.png'):setCustomTitleBarIcon('logo.png')");
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(mMainWindow.mButtons.Length(), 0u);
    EXPECT_EQ(mState.mCommands.Entries().Length(), 0u);
    EXPECT_EQ(Text(mState.mUserNameKey), "");
}
