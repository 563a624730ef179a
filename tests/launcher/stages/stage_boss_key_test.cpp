// The boss key: its settings window, "mcconfig.ini", and hiding and showing everything.
#include "launcher/stage_fixture.h"

#include "launcher/core/launcher_duties.h"
#include "launcher/core/launcher_messages.h"
#include "launcher/startup/boss_key_settings.h"

#include <filesystem>

namespace VexelTest {
namespace {

using namespace Vexel;

// Follows the boss key from its settings frame to the windows it hides. Choose fills the frame's
// controls and sends _MSG_SETBOSS to the main window; the tests then compare the key in mState,
// the hot key registered on the main window and the bytes of mcconfig.ini. Later tests press the
// key or use the tray, pump the posted messages, and check which windows and which focus come
// back.
constexpr _dword _CTRL_F1 = _HOTKEY_CONTROL | 0x70;

class StageBossKeyTest : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        mOldDirectory = std::filesystem::current_path();
        // The settings file is reached through the current directory, so each test moves into its
        // own temporary one before anything can read or write it.
        std::filesystem::current_path(mDir.Path());
        FrameWindow* settings = MakeFrame(_FRAME_BOSS_KEY);
        // Choose and the settings handler use element 0 of both lists, so the frame needs one
        // check box and one hot key box.
        settings->mCheckBoxes.Append(FrameCheckBox{});
        settings->mHotKeyBoxes.Append(FrameHotKeyBox{});
        // The main window comes after the settings frame, so the frame starts without it as owner;
        // the test of a stored key relies on this order.
        OpenMainPage();
    }
    void TearDown() override
    {
        std::filesystem::current_path(mOldDirectory);
        StageTest::TearDown();
    }
    // Plays the user confirming the frame. The frame is shown first, so that a later check can
    // tell an accepted key (frame hidden) from a refused one (frame still visible). Send handles
    // the message before it returns, so no Pump is needed.
    void Choose(_dword key, bool enabled)
    {
        FrameWindow* settings = mState.mFrames[_FRAME_BOSS_KEY];
        settings->mHotKeyBoxes[0].mKey = key;
        settings->mCheckBoxes[0].mChecked = enabled;
        mWindows.Show(settings->mWindow, ShowCommand::_SHOW);
        mWindows.Send(Main(), _MSG_SETBOSS, _FRAME_BOSS_KEY, 0);
    }

    TempDir mDir;
    std::filesystem::path mOldDirectory;
};

TEST_F(StageBossKeyTest, ControlF1IsStoredRegisteredAndWritten)
{
    Choose(_CTRL_F1, true);
    EXPECT_EQ(mState.mBossKey, 0x0270);
    EXPECT_TRUE(mState.mBossKeyEnabled);
    EXPECT_EQ(mWindows.RegisteredHotKey(Main(), 0), _CTRL_F1);
    EXPECT_FALSE(Visible(FrameHandle(_FRAME_BOSS_KEY)));
    // The key comes first, low byte first: 0x0270 is 70 02 00 00, Control (0x0200) plus 0x70. The
    // enabled flag follows. The length 8 is given because the text contains zero bytes.
    EXPECT_EQ(ReadFileBytes(mDir / "mcconfig.ini"), std::string("\x70\x02\x00\x00\x01\x00\x00\x00", 8));

    // Switched off: the key is kept, the hot key goes.
    Choose(_CTRL_F1, false);
    EXPECT_EQ(mWindows.RegisteredHotKey(Main(), 0), 0u);
    EXPECT_EQ(ReadFileBytes(mDir / "mcconfig.ini"), std::string("\x70\x02\x00\x00\x00\x00\x00\x00", 8));
}

TEST_F(StageBossKeyTest, KeyWithoutModifierIsRefused)
{
    // A valid key is stored first, so that the refusal can be seen to leave state, registration
    // and file as they were.
    Choose(_CTRL_F1, true);
    // The question is asked inside Choose, so its answer must be queued beforehand.
    mWindows.QueueAnswer(QuestionAnswer::_OK);
    Choose(0x70, true);
    ASSERT_EQ(mWindows.Questions().size(), 1u);
    EXPECT_EQ(mWindows.Questions()[0].mText, String(u"Add a modifier"));
    EXPECT_EQ(mWindows.Questions()[0].mButtons, QuestionButtons::_OK_CANCEL);
    EXPECT_EQ(mState.mBossKey, 0x0270);
    EXPECT_EQ(mWindows.RegisteredHotKey(Main(), 0), _CTRL_F1);
    EXPECT_TRUE(Visible(FrameHandle(_FRAME_BOSS_KEY)));
    EXPECT_EQ(ReadFileBytes(mDir / "mcconfig.ini"), std::string("\x70\x02\x00\x00\x01\x00\x00\x00", 8));

    // Without the check box a key without modifier is simply no key.
    Choose(0x70, false);
    EXPECT_EQ(mState.mBossKey, 0);
    EXPECT_FALSE(mState.mBossKeyEnabled);
}

TEST_F(StageBossKeyTest, AKeyAnotherProgramHoldsIsSaidInTheFrameWhichStaysForAnother)
{
    constexpr _dword _CTRL_F2 = _HOTKEY_CONTROL | 0x71;
    // From here the headless system treats Control+F1 as held elsewhere, and registering it fails.
    mWindows.TakeHotKey(_CTRL_F1);
    FrameWindow* settings = mState.mFrames[_FRAME_BOSS_KEY];
    Choose(_CTRL_F1, true);
    EXPECT_EQ(mWindows.RegisteredHotKey(Main(), 0), 0u);
    EXPECT_TRUE(Visible(FrameHandle(_FRAME_BOSS_KEY))) << "the player picks another key there";
    // The notice is the label with id -1, which the frame did not have when SetUp made it.
    const FrameLabel* notice = settings->FindLabel(-1);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->mText, mState.mBossKeyTakenText);
    EXPECT_EQ(TraceCount("[MC] Boss key 0x270 cannot be registered: another program holds it"), 1);

    Choose(_CTRL_F2, true);
    EXPECT_EQ(mWindows.RegisteredHotKey(Main(), 0), _CTRL_F2);
    EXPECT_FALSE(Visible(FrameHandle(_FRAME_BOSS_KEY)));
    EXPECT_EQ(settings->FindLabel(-1)->mText, String()) << "the notice goes with the fault";
}

TEST_F(StageBossKeyTest, AStoredKeyAnotherProgramHoldsBringsTheFrameUpWithTheMainWindow)
{
    // The state is set directly, as if read at startup, so the settings frame has not been used
    // yet.
    mState.mBossKey = int(_CTRL_F1);
    mState.mBossKeyEnabled = true;
    mWindows.TakeHotKey(_CTRL_F1);
    mWindows.Show(Main(), ShowCommand::_HIDE);
    EXPECT_FALSE(ApplyBossKey());
    EXPECT_FALSE(Visible(FrameHandle(_FRAME_BOSS_KEY))) << "it would lie under the main window shown later";
    mWindows.Show(Main(), ShowCommand::_SHOW);
    TellBossKeyTaken();
    EXPECT_TRUE(Visible(FrameHandle(_FRAME_BOSS_KEY)));
    ASSERT_NE(mState.mFrames[_FRAME_BOSS_KEY]->FindLabel(-1), nullptr);
    EXPECT_EQ(mState.mFrames[_FRAME_BOSS_KEY]->mHotKeyBoxes[0].mKey, _CTRL_F1) << "the key it tried is shown";
    // Made before the main window, it is owned by it now, so that window managers keep it above.
    WindowHandle frame = FrameHandle(_FRAME_BOSS_KEY);
    EXPECT_EQ(mWindows.Owner(frame), Main());
    EXPECT_EQ(mWindows.FocusedWindow(), frame) << "the player types the new key into it";
    // The IM window the server information opens does not take the keyboard from it.
    OpenIMWindow(u"http://op.test/im", u"Chat", true);
    EXPECT_EQ(mWindows.FocusedWindow(), frame);
}

TEST_F(StageBossKeyTest, SettingsFileIsReadBackAndShortFilesAreIgnored)
{
    // The bytes after the flag's 01 are junk, yet the key reads as 0x0641 and enabled.
    mDir.Write("mcconfig.ini", std::string("\x41\x06\x00\x00\x01\xAA\xBB\xCC", 8));
    ReadBossKeySettings(mState);
    EXPECT_EQ(mState.mBossKey, 0x0641);
    EXPECT_TRUE(mState.mBossKeyEnabled);

    // Five bytes already hold a whole key, 0x0242, and a zero flag byte. A partial read would
    // change both values, so the checks show that neither is taken.
    mDir.Write("mcconfig.ini", std::string("\x42\x02\x00\x00\x00", 5));
    ReadBossKeySettings(mState);
    EXPECT_EQ(mState.mBossKey, 0x0641);
    EXPECT_TRUE(mState.mBossKeyEnabled);

    std::filesystem::remove(mDir / "mcconfig.ini");
    ReadBossKeySettings(mState);
    EXPECT_EQ(mState.mBossKey, 0x0641);
}

TEST_F(StageBossKeyTest, SettingsWindowShowsTheStoredKey)
{
    FrameWindow* settings = mState.mFrames[_FRAME_BOSS_KEY];
    // Set so that the ticked box can only have come from the state.
    mState.mBossKeyEnabled = true;
    mWindows.Post(Main(), _MSG_COMMAND, _CMD_BOSS, 0);
    Pump();
    EXPECT_TRUE(Visible(settings->mWindow));
    EXPECT_TRUE(settings->mCheckBoxes[0].mChecked);
    EXPECT_EQ(settings->mHotKeyBoxes[0].mKey, _HOTKEY_CONTROL) << "no key yet: Control alone";
    mWindows.Post(Main(), _MSG_COMMAND, _CMD_BOSS, 0);
    Pump();
    EXPECT_FALSE(Visible(settings->mWindow));
}

TEST_F(StageBossKeyTest, HotKeyHidesEverythingAndBringsItBack)
{
    Choose(_CTRL_F1, true);
    mWindows.AddTrayIcon(Main(), u"Game");
    MakeFrame(_FRAME_SERVER);
    mWindows.Show(FrameHandle(_FRAME_SERVER), ShowCommand::_SHOW);

    // The press only queues a message; the windows change in Pump.
    ASSERT_TRUE(mWindows.PressHotKey(_CTRL_F1));
    Pump();
    EXPECT_FALSE(Visible(Main()));
    EXPECT_FALSE(mWindows.HasTrayIcon(Main()));
    EXPECT_FALSE(Visible(FrameHandle(_FRAME_SERVER)));

    ASSERT_TRUE(mWindows.PressHotKey(_CTRL_F1));
    Pump();
    EXPECT_TRUE(Visible(Main()));
    EXPECT_TRUE(mWindows.HasTrayIcon(Main()));

    // The tray button hides without touching the tray; a click on the tray brings it back.
    mWindows.Post(Main(), _MSG_COMMAND, _CMD_TRAY, 0);
    Pump();
    EXPECT_FALSE(Visible(Main()));
    EXPECT_TRUE(mWindows.ClickTray(Main()));
    Pump();
    EXPECT_TRUE(Visible(Main()));
}

TEST_F(StageBossKeyTest, TheFocusComesBackWhereThePlayerLeftItNotToTheIMWindowShownAgain)
{
    Choose(_CTRL_F1, true);
    OpenIMWindow(u"http://op.test/im", u"Chat", true);
    WindowHandle im = mCore.mImWindow->mWindow;
    mWindows.LoadPage(im, u"http://op.test/im", {});
    // The IM window shows once its page has loaded and it has been toggled on; both are needed
    // before hiding it means anything.
    ToggleIMWindow(u"http://op.test/im", u"Chat");
    mWindows.LoadPage(PageWindow(), u"http://op.test/game", {});
    Pump();
    ASSERT_TRUE(Visible(im));
    ASSERT_TRUE(Visible(PageWindow()));
    // The player went back to the page in the main window, then to the chat.
    for (WindowHandle left : {PageWindow(), im}) {
        // Focus is set once per window, before the hot key round. The tray round therefore starts
        // from the focus that the first round restored.
        mWindows.Focus(left);
        for (bool tray : {false, true}) {
            if (tray)
                mWindows.Post(Main(), _MSG_COMMAND, _CMD_TRAY, 0);
            else
                mWindows.PressHotKey(_CTRL_F1);
            Pump();
            // Without this, a key press that hid nothing would pass the focus check below.
            ASSERT_FALSE(Visible(im));
            if (tray)
                mWindows.ClickTray(Main());
            else
                mWindows.PressHotKey(_CTRL_F1);
            Pump();
            EXPECT_TRUE(Visible(im)) << "the IM window comes back as it was";
            EXPECT_EQ(mWindows.FocusedWindow(), left) << "tray " << tray;
        }
    }
}

TEST_F(StageBossKeyTest, HotKeyDoesNothingWhileTheLauncherWindowShows)
{
    // The key is registered, so it is the visible launcher window that keeps the main window from
    // hiding.
    Choose(_CTRL_F1, true);
    mWindows.Show(FrameHandle(_FRAME_LAUNCHER), ShowCommand::_SHOW);
    mWindows.PressHotKey(_CTRL_F1);
    Pump();
    EXPECT_TRUE(Visible(Main()));
}

} // namespace
} // namespace VexelTest
