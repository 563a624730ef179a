// The message queue of the in-memory window system: send and post, quit, timers, the message loop.
#include "ui/window_system/message_loop.h"
#include "ui/window_test_support.h"

#include <gtest/gtest.h>

using namespace Vexel;
using namespace VexelTest;

namespace {

// Steps the in-memory window system by hand and checks what reaches a window procedure, and when.
// Posted messages and due timers wait until PeekMessage takes them out and Dispatch hands them
// over, while Send calls the procedure directly; RunMessageLoop does the taking and dispatching
// itself. The fixture's procedure records each message before passing it to a handler that a test
// may replace. Apart from the one test on the system clock, time stands at 1000 until a test moves
// it, so due times can be checked to the tick.
class MessageQueueTest : public ::testing::Test {
protected:
    FakeClock mClock;
    // The clock function keeps a pointer to mClock, so mClock has to be declared first and outlive
    // the window system.
    HeadlessWindowSystem mWindows{mClock.Function()};
    RecordingProcedure mProcedure;
    WindowHandle mWindow = mWindows.CreateWindow(Desc(WindowKind::_MAIN, &mProcedure));
};

TEST_F(MessageQueueTest, SendArrivesAtOncePostAtTheNextLoopStep)
{
    RecordingProcedure otherProcedure;
    WindowHandle other = mWindows.CreateWindow(Desc(WindowKind::_FRAME, &otherProcedure));
    // The result is written for each message, but the return value claims 2001 alone. Sending 2002
    // therefore also leaves 42 in the result, and Send has to discard it and answer 0.
    mProcedure.mHandler = [](const WindowMessage& message, std::intptr_t& result) {
        result = std::intptr_t(message.mWParam) * 2;
        return message.mMessage == 2001;
    };

    EXPECT_TRUE(mWindows.Post(mWindow, 2000, 1, 0));
    EXPECT_TRUE(mWindows.Post(other, 2000, 2, 0));
    // Two posts are already waiting, yet the procedure has seen just 2001 afterwards: Send does
    // not flush or wait for the queue.
    EXPECT_EQ(mWindows.Send(mWindow, 2001, 21, -5), 42);
    EXPECT_EQ(mProcedure.Numbers(), (std::vector<_dword>{2001}));
    EXPECT_EQ(mProcedure.mSeen[0].mWindow, mWindow);
    EXPECT_EQ(mProcedure.mSeen[0].mLParam, -5);
    EXPECT_EQ(mWindows.Send(mWindow, 2002, 21, 0), 0) << "an unhandled message answers 0";
    EXPECT_TRUE(otherProcedure.mSeen.empty());

    WindowMessage message;
    // Posts to different windows share one queue and come out in posting order.
    ASSERT_TRUE(mWindows.PeekMessage(message));
    EXPECT_EQ(message.mWindow, mWindow);
    EXPECT_EQ(message.mWParam, 1u);
    mWindows.Dispatch(message);
    ASSERT_TRUE(mWindows.PeekMessage(message));
    EXPECT_EQ(message.mWindow, other);
    mWindows.Dispatch(message);
    EXPECT_FALSE(mWindows.PeekMessage(message));

    EXPECT_EQ(mProcedure.Numbers(), (std::vector<_dword>{2001, 2002, 2000}));
    EXPECT_EQ(otherProcedure.Numbers(), (std::vector<_dword>{2000}));
}

TEST_F(MessageQueueTest, PostsToNoWindowAreRefused)
{
    EXPECT_FALSE(mWindows.Post(0, 2000, 0, 0));
    // No window was created with this handle. Post reports the failure, while Send gives the same
    // 0 as for an unhandled message, so its answer cannot tell the two apart.
    EXPECT_FALSE(mWindows.Post(mWindow + 100, 2000, 0, 0));
    EXPECT_EQ(mWindows.Send(mWindow + 100, 2000, 0, 0), 0);
    WindowMessage message;
    EXPECT_FALSE(mWindows.PeekMessage(message));
}

TEST_F(MessageQueueTest, QuitEndsTheLoopAfterThePostedMessagesOnlyOnce)
{
    mProcedure.mHandler = [this](const WindowMessage& message, std::intptr_t&) {
        if (message.mMessage == 2000) {
            // Two places asking to quit end one loop, not two.
            mWindows.PostQuit(0);
            mWindows.PostQuit(0);
            // Posted after the quit and still delivered: the quit is held back until the posted
            // messages are used up.
            mWindows.Post(mWindow, 2001, 0, 0);
        }
        return true;
    };
    mWindows.Post(mWindow, 2000, 0, 0);

    // The loop returns true when a quit ended it and false when the idle function did.
    EXPECT_TRUE(RunMessageLoop(mWindows, mWindow, _null, false));
    EXPECT_EQ(mProcedure.Numbers(), (std::vector<_dword>{2000, 2001}));

    // A static can be used in a lambda without being captured, so the idle function below stays
    // convertible to a plain function pointer. It is reset by hand because it keeps its value if
    // the test is repeated in one process.
    static int sIdleCalls;
    sIdleCalls = 0;
    // A quit left over from the first loop would end this one with true. Instead the idle function
    // ends it: the counter reaches 3 on the third call, and 3 < 3 is false.
    EXPECT_FALSE(RunMessageLoop(mWindows, mWindow, [](_dword) { return ++sIdleCalls < 3; }, true));
    EXPECT_EQ(sIdleCalls, 3);
}

TEST_F(MessageQueueTest, QuitCarriesTheExitCodeAndIsNotDispatched)
{
    mWindows.PostQuit(7);
    WindowMessage message;
    ASSERT_TRUE(mWindows.PeekMessage(message));
    EXPECT_EQ(message.mMessage, _MSG_QUIT);
    // The quit belongs to no window, hence handle 0, and carries its exit code in mWParam.
    EXPECT_EQ(message.mWindow, 0u);
    EXPECT_EQ(message.mWParam, 7u);
    EXPECT_FALSE(mWindows.PeekMessage(message));

    mWindows.PostQuit(0);
    EXPECT_TRUE(RunMessageLoop(mWindows, mWindow, _null, false));
    EXPECT_TRUE(mProcedure.mSeen.empty());
}

// The idle function gets the time since its previous call, from the window system's clock.
TEST_F(MessageQueueTest, IdleGetsTheElapsedTime)
{
    static FakeClock* sClock;
    static std::vector<_dword> sElapsed;
    sClock = &mClock;
    sElapsed.clear();
    // The first call has no previous one to measure from and gets 0. Each call moves the clock by
    // 25, which the next one sees, and the third returns false because the size is then 3.
    auto idle = [](_dword elapsed) {
        sElapsed.push_back(elapsed);
        sClock->mNow += 25;
        return sElapsed.size() < 3;
    };
    EXPECT_FALSE(RunMessageLoop(mWindows, mWindow, idle, false));
    EXPECT_EQ(sElapsed, (std::vector<_dword>{0, 25, 25}));
}

TEST_F(MessageQueueTest, TimersFireFromTheLoopStepWhenDue)
{
    // Set at 1000 with an interval of 100, so the timer is due at 1100: 1099 is still too early.
    ASSERT_TRUE(mWindows.SetTimer(mWindow, 7, 100));
    WindowMessage message;
    EXPECT_FALSE(mWindows.PeekMessage(message));
    mClock.mNow = 1099;
    EXPECT_FALSE(mWindows.PeekMessage(message));
    mClock.mNow = 1100;
    ASSERT_TRUE(mWindows.PeekMessage(message));
    EXPECT_EQ(message.mMessage, _MSG_TIMER);
    EXPECT_EQ(message.mWindow, mWindow);
    EXPECT_EQ(message.mWParam, 7u);
    EXPECT_FALSE(mWindows.PeekMessage(message)) << "the next one is due at 1200";

    // A loop that comes late gets one timer message, not one per interval missed.
    mClock.mNow = 1550;
    EXPECT_TRUE(mWindows.PeekMessage(message));
    EXPECT_FALSE(mWindows.PeekMessage(message));
    // The late message at 1550 also sets the next due time, 1550 + 100 = 1650. Counting on from
    // the old times would have given 1600, and this check at 1649 would fail.
    mClock.mNow = 1649;
    EXPECT_FALSE(mWindows.PeekMessage(message));
    mClock.mNow = 1650;
    EXPECT_TRUE(mWindows.PeekMessage(message));
}

TEST_F(MessageQueueTest, PostedMessagesComeBeforeTimersAndTheMostOverdueTimerFirst)
{
    mWindows.SetTimer(mWindow, 1, 300);
    mWindows.SetTimer(mWindow, 2, 100);
    // The timers were due at 1300 and 1100, so they are now 700 and 900 late. Timer 2 has to come
    // first although it was set second.
    mClock.mNow = 2000;
    mWindows.Post(mWindow, 2000, 0, 0);

    std::vector<std::uintptr_t> order;
    WindowMessage message;
    // Nothing is dispatched here: taking a timer message is enough to move its due time on,
    // otherwise this loop would not end.
    while (mWindows.PeekMessage(message))
        order.push_back(message.mMessage == _MSG_TIMER ? message.mWParam : message.mMessage);
    EXPECT_EQ(order, (std::vector<std::uintptr_t>{2000, 2, 1}));
}

TEST_F(MessageQueueTest, TimersRestartStopAndDieWithTheirWindow)
{
    WindowMessage message;
    mWindows.SetTimer(mWindow, 1, 100);
    mClock.mNow = 1050;
    mWindows.SetTimer(mWindow, 1, 100);  // restarts: due at 1150
    mClock.mNow = 1100;
    // The first setting would be due now. Setting the same id on the same window replaced it
    // instead of adding a second timer.
    EXPECT_FALSE(mWindows.PeekMessage(message));
    mClock.mNow = 1150;
    EXPECT_TRUE(mWindows.PeekMessage(message));

    EXPECT_TRUE(mWindows.KillTimer(mWindow, 1));
    EXPECT_FALSE(mWindows.KillTimer(mWindow, 1));
    mClock.mNow = 5000;
    EXPECT_FALSE(mWindows.PeekMessage(message));

    mWindows.SetTimer(mWindow, 2, 0);  // raised to the shortest interval
    mClock.mNow += HeadlessWindowSystem::_MIN_TIMER_INTERVAL - 1;
    EXPECT_FALSE(mWindows.PeekMessage(message));
    mClock.mNow += 1;
    EXPECT_TRUE(mWindows.PeekMessage(message));

    // Timer 2 repeats and would be due again within the next 1000 ticks, so the silence afterwards
    // comes from the window's destruction.
    mWindows.DestroyWindow(mWindow);
    mClock.mNow += 1000;
    EXPECT_FALSE(mWindows.PeekMessage(message));
    EXPECT_FALSE(mWindows.SetTimer(mWindow, 3, 100));
}

TEST_F(MessageQueueTest, TimersSurviveTheTickWrapping)
{
    // 0xFFFFFFF0 + 32 wraps to 0x10 in 32 bits. A plain "now >= due" would already fire at
    // 0xFFFFFFFF, so the due test has to work on the wrapped difference.
    mClock.mNow = 0xFFFFFFF0;
    mWindows.SetTimer(mWindow, 1, 32);  // due at 0x10 after the wrap
    WindowMessage message;
    mClock.mNow = 0xFFFFFFFF;
    EXPECT_FALSE(mWindows.PeekMessage(message));
    mClock.mNow = 0x0F;
    EXPECT_FALSE(mWindows.PeekMessage(message));
    mClock.mNow = 0x10;
    EXPECT_TRUE(mWindows.PeekMessage(message));
}

// On the system clock a waiting loop wakes for its next timer, not later and not before.
TEST(HeadlessWaitTest, WaitOnTheSystemClockEndsWhenTheNextTimerIsDue)
{
    HeadlessWindowSystem windows;
    WindowHandle window = windows.CreateWindow(Desc(WindowKind::_MAIN, _null));
    windows.SetTimer(window, 1, 30);
    // The limit is far beyond the timer's 30, so the timer has to end the wait. Waking too early
    // would fail as well, because the PeekMessage below would find nothing.
    windows.Wait(60000);
    WindowMessage message;
    ASSERT_TRUE(windows.PeekMessage(message));
    EXPECT_EQ(message.mMessage, _MSG_TIMER);
}

// A stage loop driven by a timer: the idle step moves the clock, the timer's handler ends the loop.
TEST_F(MessageQueueTest, TheLoopDispatchesTimersAndRunsIdleBetweenThem)
{
    // Gives the idle lambda access to the fixture's clock without a capture.
    static FakeClock* sClock;
    sClock = &mClock;
    int ticks = 0;
    mProcedure.mHandler = [&](const WindowMessage& message, std::intptr_t&) {
        if (message.mMessage == _MSG_TIMER && ++ticks == 3)
            mWindows.PostQuit(0);
        return true;
    };
    mWindows.SetTimer(mWindow, 1, 100);
    EXPECT_TRUE(RunMessageLoop(mWindows, mWindow, [](_dword) { sClock->mNow += 40; return true; }, false));
    EXPECT_EQ(ticks, 3);
    // Idle steps of 40 overshoot each due time: 1100 is noticed at 1120, the next, 1220, at 1240,
    // and 1340 at 1360. That is 120 per tick and not 100, because each interval starts when the
    // timer fires.
    EXPECT_EQ(mClock.mNow, 1000u + 3 * 120) << "each timer came at the first idle step after it was due";
}

TEST_F(MessageQueueTest, UnhandledCloseDestroysTheWindowHandledCloseKeepsIt)
{
    WindowHandle child = mWindows.CreateWindow(Desc(WindowKind::_PAGE, _null, mWindow));
    mProcedure.mHandler = [](const WindowMessage& message, std::intptr_t&) { return message.mMessage == _MSG_CLOSE; };
    // The request is queued as a message and nothing is closed yet; the Pump below delivers it to
    // the handler, which claims it.
    ASSERT_TRUE(mWindows.RequestClose(mWindow));
    EXPECT_EQ(Pump(mWindows), 1);
    EXPECT_TRUE(mWindows.IsWindow(mWindow));

    // With an empty handler OnMessage returns false, which leaves the close to the window system's
    // default, destroying the window.
    mProcedure.mHandler = {};
    mWindows.RequestClose(mWindow);
    // Queued behind the close. Destroying the parent takes the child and this message with it, so
    // Pump counts one message and not two.
    mWindows.Post(child, 2000, 0, 0);
    EXPECT_EQ(Pump(mWindows), 1) << "the child's message dies with it";
    EXPECT_FALSE(mWindows.IsWindow(mWindow));
    EXPECT_FALSE(mWindows.IsWindow(child));
}

// A procedure that destroys its own window (and others) while handling a sent message.
TEST_F(MessageQueueTest, AProcedureMayDestroyWindowsWhileItRuns)
{
    WindowHandle other = mWindows.CreateWindow(Desc(WindowKind::_FRAME, _null));
    mWindows.Post(other, 2000, 0, 0);
    // The window is gone by the time the handler returns, and the close is reported as unhandled.
    // Send has to cope with both and must not rely on the window's record after the call.
    mProcedure.mHandler = [&](const WindowMessage&, std::intptr_t&) {
        mWindows.DestroyWindow(other);
        mWindows.DestroyWindow(mWindow);
        return false;
    };
    EXPECT_EQ(mWindows.Send(mWindow, _MSG_CLOSE, 0, 0), 0);
    EXPECT_FALSE(mWindows.IsWindow(mWindow));
    WindowMessage message;
    EXPECT_FALSE(mWindows.PeekMessage(message));
    WindowHandle next = mWindows.CreateWindow(Desc(WindowKind::_FRAME, _null));
    // Both earlier windows are destroyed by now, yet the new handle is still higher, so an old
    // handle kept somewhere cannot come to mean a newer window.
    EXPECT_GT(next, other) << "handles are not reused";
}

} // namespace
