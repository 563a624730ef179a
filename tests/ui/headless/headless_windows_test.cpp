// Windows of the in-memory window system: tree, visibility, placement, focus, hot key, tray icon
// and question boxes.
#include "ui/window_system/boss_key.h"
#include "ui/window_test_support.h"

#include <gtest/gtest.h>

using namespace Vexel;
using namespace VexelTest;

namespace {

// Gives each test a fresh in-memory window system with one main window, created hidden. The tests
// call the window system directly, then read back its state or take posted messages off the queue
// with Next. The members must stay in this order, since each is initialised from earlier ones: the
// window system takes the clock's function, and the main window needs both the window system and
// the procedure. Handle 0 stands for no window throughout, and 9999 for a handle that names none.
class HeadlessWindowsTest : public ::testing::Test {
protected:
    // Takes one waiting message off the queue, so successive calls walk through messages in the
    // order they were posted. With nothing waiting the expectation fails, but the test goes on
    // with a default message.
    WindowMessage Next()
    {
        WindowMessage message;
        EXPECT_TRUE(mWindows.PeekMessage(message));
        return message;
    }

    FakeClock mClock;
    HeadlessWindowSystem mWindows{mClock.Function()};
    RecordingProcedure mProcedure;
    WindowHandle mMain = mWindows.CreateWindow(Desc(WindowKind::_MAIN, &mProcedure));
};

TEST_F(HeadlessWindowsTest, ChildrenAreVisibleOnlyWithTheirParentsAndPlacedInsideThem)
{
    // The third argument of Desc is the parent. The page is a child of the main window, and the
    // host created below is a child of the page.
    WindowDesc desc = Desc(WindowKind::_PAGE, _null, mMain);
    desc.mX = 10;
    desc.mY = 20;
    desc.mWidth = 300;
    desc.mHeight = 200;
    WindowHandle page = mWindows.CreateWindow(desc);
    WindowHandle host = mWindows.CreateWindow(Desc(WindowKind::_GAME_HOST, _null, page));
    ASSERT_NE(page, 0u);

    EXPECT_FALSE(mWindows.IsVisible(mMain)) << "created hidden";
    EXPECT_FALSE(mWindows.IsVisible(page)) << "shown, but inside a hidden window";
    mWindows.Show(mMain, ShowCommand::_SHOW);
    EXPECT_TRUE(mWindows.IsVisible(page));
    mWindows.Show(page, ShowCommand::_HIDE);
    // The host was not hidden itself: hiding any ancestor is enough to make a window invisible.
    EXPECT_FALSE(mWindows.IsVisible(host));

    mWindows.Move(mMain, 100, 50, 800, 600);
    WindowRect rect;
    ASSERT_TRUE(mWindows.GetRect(page, rect));
    // A child's position counts from its parent's corner: 100 + 10 = 110 and 50 + 20 = 70. Its own
    // size gives the other corner: 110 + 300 = 410 and 70 + 200 = 270.
    EXPECT_EQ(rect, (WindowRect{110, 70, 410, 270}));
    int width = 0, height = 0;
    ASSERT_TRUE(mWindows.GetClientSize(page, width, height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);

    EXPECT_EQ(mWindows.FirstChild(mMain), page);
    EXPECT_EQ(mWindows.FirstChild(page), host);
    EXPECT_EQ(mWindows.FirstChild(host), 0u);
}

TEST_F(HeadlessWindowsTest, ReparentingMovesAWindowAndRefusesLoops)
{
    WindowHandle page = mWindows.CreateWindow(Desc(WindowKind::_PAGE, _null, mMain));
    WindowHandle frame = mWindows.CreateWindow(Desc(WindowKind::_FRAME, _null));
    WindowHandle host = mWindows.CreateWindow(Desc(WindowKind::_GAME_HOST, _null, page));

    // The chain is main, page, host, so this call would close it into a ring.
    EXPECT_FALSE(mWindows.SetParent(mMain, host)) << "a window cannot go inside its own child";
    EXPECT_FALSE(mWindows.SetParent(page, page));
    EXPECT_FALSE(mWindows.SetParent(page, 9999));
    ASSERT_TRUE(mWindows.SetParent(page, frame));
    EXPECT_EQ(mWindows.Parent(page), frame);
    EXPECT_EQ(mWindows.FirstChild(mMain), 0u);
    EXPECT_EQ(mWindows.FirstChild(frame), page);
    // The sibling makes the order visible. With the page as the only child, removing it and
    // appending it again would go unnoticed; with a second child, that would put the sibling
    // first.
    WindowHandle sibling = mWindows.CreateWindow(Desc(WindowKind::_FRAME, _null, frame));
    ASSERT_TRUE(mWindows.SetParent(page, frame)) << "into the parent it has";
    EXPECT_EQ(mWindows.FirstChild(frame), page) << "it keeps its place among the children";
    mWindows.DestroyWindow(sibling);

    // Parent 0 takes the page out of the tree and makes it a top-level window.
    ASSERT_TRUE(mWindows.SetParent(page, 0));
    EXPECT_EQ(mWindows.Parent(page), 0u);
    EXPECT_TRUE(mWindows.SetStyle(page, _STYLE_POPUP | _STYLE_VISIBLE, _EXSTYLE_TOOL_WINDOW));
    EXPECT_EQ(mWindows.Style(page), _STYLE_POPUP | _STYLE_VISIBLE);
    EXPECT_EQ(mWindows.ExStyle(page), _EXSTYLE_TOOL_WINDOW);
}

TEST_F(HeadlessWindowsTest, AnOwnerIsGivenLaterToTopLevelWindowsWithoutLoops)
{
    WindowHandle frame = mWindows.CreateWindow(Desc(WindowKind::_FRAME, _null));
    WindowHandle page = mWindows.CreateWindow(Desc(WindowKind::_PAGE, _null, mMain));
    ASSERT_TRUE(mWindows.SetOwner(frame, mMain));
    EXPECT_EQ(mWindows.Owner(frame), mMain);
    EXPECT_TRUE(mWindows.SetOwner(frame, mMain)) << "the owner it has";
    // The frame is already owned by the main window, so the opposite link would close a ring of
    // owners.
    EXPECT_FALSE(mWindows.SetOwner(mMain, frame)) << "a window cannot own its owner";
    EXPECT_FALSE(mWindows.SetOwner(frame, frame));
    EXPECT_FALSE(mWindows.SetOwner(frame, 9999));
    EXPECT_FALSE(mWindows.SetOwner(page, frame)) << "a child window has a parent, no owner";
    EXPECT_FALSE(mWindows.SetOwner(9999, mMain));
    // Each of the refused calls must leave the existing link alone, so the owner is read back
    // after all of them.
    EXPECT_EQ(mWindows.Owner(frame), mMain) << "refusals change nothing";
    ASSERT_TRUE(mWindows.SetOwner(frame, 0));
    EXPECT_EQ(mWindows.Owner(frame), 0u);
    // This is the same call that was refused above. It succeeds now because owner 0 cut the link,
    // which shows that the ring was the only obstacle.
    EXPECT_TRUE(mWindows.SetOwner(mMain, frame)) << "free of it now";
}

TEST_F(HeadlessWindowsTest, DestroyTakesChildrenAndOwnedWindowsAlong)
{
    // Four relations to the main window are set up: the page is its child, the second window is
    // top-level but owned by it, the frame has no tie to it, and the last is owned by it while
    // sitting inside the frame.
    WindowHandle page = mWindows.CreateWindow(Desc(WindowKind::_PAGE, _null, mMain));
    WindowDesc owned = Desc(WindowKind::_PAGE, _null);
    owned.mOwner = mMain;
    WindowHandle im = mWindows.CreateWindow(owned);
    WindowHandle other = mWindows.CreateWindow(Desc(WindowKind::_FRAME, _null));
    WindowDesc ownedChild = Desc(WindowKind::_PAGE, _null, other);
    // Creation accepts a parent and an owner together, although SetOwner refuses an owner to a
    // window that already has a parent.
    ownedChild.mOwner = mMain;
    WindowHandle video = mWindows.CreateWindow(ownedChild);
    // The focus is put inside the tree about to go, so that destroying it has a focus to clear.
    mWindows.Focus(page);

    mWindows.DestroyWindow(mMain);
    EXPECT_FALSE(mWindows.IsWindow(mMain));
    EXPECT_FALSE(mWindows.IsWindow(page));
    EXPECT_FALSE(mWindows.IsWindow(im));
    EXPECT_FALSE(mWindows.IsWindow(video));
    EXPECT_TRUE(mWindows.IsWindow(other));
    EXPECT_EQ(mWindows.FirstChild(other), 0u) << "the owned child left the window that stays";
    EXPECT_EQ(mWindows.FocusedWindow(), 0u);
    // A stale handle names nothing.
    EXPECT_FALSE(mWindows.Show(page, ShowCommand::_SHOW));
    EXPECT_FALSE(mWindows.Move(page, 0, 0, 1, 1));
    EXPECT_EQ(mWindows.Title(page), String());
    EXPECT_EQ(mWindows.NativeId(page), 0u);
}

TEST_F(HeadlessWindowsTest, MaximiseFillsTheWorkAreaAndRestoreGoesBack)
{
    // The first rectangle is the whole screen, the second the work area, which leaves out a strip
    // 30 high at the top.
    mWindows.SetScreen(WindowRect{0, 0, 1600, 900}, WindowRect{0, 30, 1600, 900});
    mWindows.Move(mMain, 100, 100, 800, 600);
    // Clears the messages of the move above, so that the next one read comes from maximising.
    Pump(mWindows);

    mWindows.Show(mMain, ShowCommand::_MAXIMISE);
    EXPECT_EQ(mWindows.Placement(mMain), WindowPlacement::_MAXIMISED);
    EXPECT_TRUE(mWindows.IsVisible(mMain));
    WindowRect rect;
    mWindows.GetRect(mMain, rect);
    EXPECT_EQ(rect, (WindowRect{0, 30, 1600, 900}));
    // The move is posted before the size, and the checks below depend on that order.
    WindowMessage moved = Next();
    EXPECT_EQ(moved.mMessage, _MSG_MOVE);
    WindowMessage sized = Next();
    EXPECT_EQ(sized.mMessage, _MSG_SIZE);
    EXPECT_EQ(sized.mWParam, _SIZE_MAXIMISED);
    EXPECT_EQ(PairLow(sized.mLParam), 1600);
    // The size message packs the width in the low half and the height in the high half. The height
    // is that of the work area: 900 - 30 = 870.
    EXPECT_EQ(PairHigh(sized.mLParam), 870);

    // Minimised from maximised, a restore brings back the maximised window.
    mWindows.Show(mMain, ShowCommand::_MINIMISE);
    EXPECT_EQ(mWindows.Placement(mMain), WindowPlacement::_MINIMISED);
    EXPECT_EQ(Next().mWParam, _SIZE_MINIMISED);
    mWindows.Show(mMain, ShowCommand::_RESTORE);
    EXPECT_EQ(mWindows.Placement(mMain), WindowPlacement::_MAXIMISED);
    Pump(mWindows);

    // A second restore is needed: the first only undid the minimising. This one returns to the
    // rectangle set before maximising, 100 + 800 = 900 by 100 + 600 = 700.
    mWindows.Show(mMain, ShowCommand::_RESTORE);
    EXPECT_EQ(mWindows.Placement(mMain), WindowPlacement::_NORMAL);
    mWindows.GetRect(mMain, rect);
    EXPECT_EQ(rect, (WindowRect{100, 100, 900, 700}));
    Pump(mWindows);

    // Moving without resizing reports only the move.
    mWindows.Move(mMain, 120, 100, 800, 600);
    EXPECT_EQ(Next().mMessage, _MSG_MOVE);
    WindowMessage none;
    EXPECT_FALSE(mWindows.PeekMessage(none));
}

TEST_F(HeadlessWindowsTest, FocusAndForeground)
{
    WindowHandle page = mWindows.CreateWindow(Desc(WindowKind::_PAGE, _null, mMain));
    WindowHandle frame = mWindows.CreateWindow(Desc(WindowKind::_FRAME, _null));

    mWindows.Show(mMain, ShowCommand::_SHOW);
    EXPECT_EQ(mWindows.ForegroundWindow(), mMain) << "showing a top-level window activates it";
    mWindows.Show(frame, ShowCommand::_SHOW_NO_ACTIVATE);
    EXPECT_EQ(mWindows.ForegroundWindow(), mMain);

    mWindows.Focus(page);
    EXPECT_EQ(mWindows.FocusedWindow(), page);
    EXPECT_EQ(mWindows.ForegroundWindow(), mMain);
    // The main window is already in the foreground through its child, so the focus must not jump
    // from the page to the main window itself.
    mWindows.SetForeground(mMain);
    EXPECT_EQ(mWindows.FocusedWindow(), page) << "the focus stays inside the foreground window";

    // Focusing 0 is a valid request that clears both focus and foreground, whereas an unknown
    // handle is refused.
    EXPECT_TRUE(mWindows.Focus(0));
    EXPECT_EQ(mWindows.ForegroundWindow(), 0u);
    EXPECT_FALSE(mWindows.Focus(9999));

    // Nothing inside the frame has the focus, so the frame itself receives it.
    mWindows.SetForeground(frame);
    EXPECT_EQ(mWindows.FocusedWindow(), frame);
    mWindows.Show(frame, ShowCommand::_MINIMISE);
    // The foreground is left empty and does not pass to the main window, although that one is
    // still shown.
    EXPECT_EQ(mWindows.ForegroundWindow(), 0u);
}

// The boss key: Control+Alt+F1 is stored as 0x0670.
TEST_F(HeadlessWindowsTest, HotKeyPostsItsMessage)
{
    ASSERT_TRUE(mWindows.RegisterHotKey(mMain, 0, 0x0670));
    EXPECT_EQ(mWindows.RegisteredHotKey(mMain, 0), 0x0670u);
    // Modifiers must match exactly: 0x0670 and 0x0270 share the key byte 0x70 and differ only in
    // the Alt bit, 0x0400.
    EXPECT_FALSE(mWindows.PressHotKey(0x0270)) << "Control+F1 is another key";
    ASSERT_TRUE(mWindows.PressHotKey(0x0670));
    WindowMessage message = Next();
    EXPECT_EQ(message.mWindow, mMain);
    EXPECT_EQ(message.mMessage, 786u);
    // The message carries the registration's id in wparam and the stored key value in lparam.
    EXPECT_EQ(message.mWParam, 0u);
    EXPECT_EQ(message.mLParam, 0x0670);

    EXPECT_TRUE(mWindows.UnregisterHotKey(mMain, 0));
    EXPECT_FALSE(mWindows.PressHotKey(0x0670));
    EXPECT_FALSE(mWindows.UnregisterHotKey(mMain, 0));
}

TEST_F(HeadlessWindowsTest, HotKeyRegistrationFailures)
{
    WindowHandle frame = mWindows.CreateWindow(Desc(WindowKind::_FRAME, _null));
    // Marks the key as held by another program, which one of the cases below relies on.
    mWindows.TakeHotKey(0x0271);
    struct Case {
        WindowHandle window;
        int id;
        _dword key;
        bool registered;
    } cases[] = {
        {mMain, 0, 0x0270, true},
        {mMain, 0, 0x0372, false},   // id 0 is in use
        {frame, 0, 0x0270, false},   // the key is taken here
        {frame, 0, 0x0271, false},   // the key is taken by another program
        {frame, 0, 0x0600, false},   // no key, only modifiers
        {9999, 0, 0x0372, false},    // no window
        {frame, 0, 0x0372, true},
    };
    // The cases run in order on one window system and build on each other. The first success
    // causes the next two refusals. The last case reuses the frame's id 0 and a key refused
    // earlier, so it also proves that failed attempts reserve nothing, and that ids are counted
    // per window.
    for (const Case& c : cases)
        EXPECT_EQ(mWindows.RegisterHotKey(c.window, c.id, c.key), c.registered) << std::hex << c.key;

    mWindows.DestroyWindow(frame);
    EXPECT_FALSE(mWindows.PressHotKey(0x0372));
    // Id 1 is used because the main window's id 0 still holds 0x0270.
    EXPECT_TRUE(mWindows.RegisterHotKey(mMain, 1, 0x0372)) << "a destroyed window's key is free again";
}

TEST_F(HeadlessWindowsTest, TheBossKeyReplacesItselfAndZeroRemovesIt)
{
    EXPECT_TRUE(SetBossHotKey(mWindows, mMain, 0x0670));
    // The boss key has one fixed id, and an id in use refuses a second registration, so the old
    // key has to be released first.
    EXPECT_TRUE(SetBossHotKey(mWindows, mMain, 0x0270)) << "the old key makes room for the new";
    EXPECT_FALSE(mWindows.PressHotKey(0x0670));
    EXPECT_TRUE(mWindows.PressHotKey(0x0270));
    EXPECT_EQ(Next().mWParam, std::uintptr_t(_BOSS_HOT_KEY_ID));

    // Zero removes the key yet returns false, because the result tells whether a key is now
    // registered. False alone therefore does not mean that the call had no effect.
    EXPECT_FALSE(SetBossHotKey(mWindows, mMain, 0));
    EXPECT_FALSE(mWindows.PressHotKey(0x0270));
    mWindows.TakeHotKey(0x0471);
    EXPECT_FALSE(SetBossHotKey(mWindows, mMain, 0x0471));
}

TEST_F(HeadlessWindowsTest, TrayClickPostsItsMessage)
{
    EXPECT_FALSE(mWindows.ClickTray(mMain));
    // The tip is longer than the limit on purpose: the icon is still added, with the tip cut to
    // the maximum length.
    std::u16string longTip(200, u'x');
    ASSERT_TRUE(mWindows.AddTrayIcon(mMain, longTip.c_str()));
    EXPECT_FALSE(mWindows.AddTrayIcon(mMain, u"again")) << "one icon per window";
    EXPECT_EQ(mWindows.TrayTip(mMain).Length(), IWindowSystem::_MAX_TRAY_TIP);

    ASSERT_TRUE(mWindows.ClickTray(mMain));
    WindowMessage message = Next();
    EXPECT_EQ(message.mWindow, mMain);
    EXPECT_EQ(message.mMessage, 1090u);
    EXPECT_EQ(message.mWParam, 0u);
    EXPECT_EQ(message.mLParam, 513);

    EXPECT_TRUE(mWindows.RemoveTrayIcon(mMain));
    EXPECT_FALSE(mWindows.HasTrayIcon(mMain));
    EXPECT_FALSE(mWindows.ClickTray(mMain));
    EXPECT_FALSE(mWindows.RemoveTrayIcon(mMain));
}

TEST_F(HeadlessWindowsTest, MenuBarItemsPostTheirCommand)
{
    EXPECT_FALSE(mWindows.RemoveMenuBar(mMain));
    mWindows.AddMenuBarItem(mMain, 1000, u"Game", _null, false);
    mWindows.AddMenuBarItem(mMain, 5, u"Forum", _null, true);
    mWindows.AddMenuBarItem(mMain, 6, u"Help", _null, true);
    auto items = mWindows.MenuBar(mMain);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].mCaption, String(u"Forum"));
    EXPECT_TRUE(items[1].mRightJustify);
    EXPECT_EQ(items[2].mId, 6) << "right-justified items keep the order they were added in";

    // An unknown id is refused and posts nothing, so the message read below belongs to item 5.
    EXPECT_FALSE(mWindows.ChooseMenuItem(mMain, 7));
    ASSERT_TRUE(mWindows.ChooseMenuItem(mMain, 5));
    WindowMessage message = Next();
    EXPECT_EQ(message.mMessage, _MSG_COMMAND);
    EXPECT_EQ(message.mWParam, 5u);

    EXPECT_TRUE(mWindows.RemoveMenuBar(mMain));
    EXPECT_FALSE(mWindows.ChooseMenuItem(mMain, 5));
}

TEST_F(HeadlessWindowsTest, QuestionBoxesTakeTheScriptedAnswers)
{
    // Answers are queued before the boxes are asked and are used up first in, first out.
    mWindows.QueueAnswer(QuestionAnswer::_YES);
    mWindows.QueueAnswer(QuestionAnswer::_CANCEL);
    EXPECT_EQ(mWindows.Ask(mMain, u"Quit?", u"Game", QuestionButtons::_YES_NO, QuestionIcon::_QUESTION),
              QuestionAnswer::_YES);
    EXPECT_EQ(mWindows.Ask(0, u"Sure?", u"", QuestionButtons::_OK_CANCEL, QuestionIcon::_NONE),
              QuestionAnswer::_CANCEL);
    EXPECT_EQ(mWindows.Ask(mMain, u"Again?", u"Game", QuestionButtons::_YES_NO, QuestionIcon::_QUESTION),
              QuestionAnswer::_FAILED) << "no answer left: the box counts as failed";

    const auto& questions = mWindows.Questions();
    // The box that found no answer is recorded too, hence three questions for two answers.
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[0].mOwner, mMain);
    EXPECT_EQ(questions[0].mText, String(u"Quit?"));
    EXPECT_EQ(questions[0].mCaption, String(u"Game"));
    EXPECT_EQ(questions[0].mButtons, QuestionButtons::_YES_NO);
    EXPECT_EQ(questions[0].mIcon, QuestionIcon::_QUESTION);
    EXPECT_EQ(questions[1].mButtons, QuestionButtons::_OK_CANCEL);
}

} // namespace
