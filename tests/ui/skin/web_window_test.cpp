// Page windows: the page events turned into page-state flags, the core's hooks and visibility.
#include "support/test_support.h"
#include "ui/skin/web_window.h"
#include "ui/window_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Vexel;
using namespace VexelTest;

namespace {

// The hooks are plain functions; they write down what they saw here.
std::vector<std::string> sHookCalls;
HeadlessWindowSystem* sWindows;

void OnLoad(WebWindow& page)
{
    sHookCalls.push_back("load");
    page.HidePage();  // as the core does for a page that navigates away
}
void OnNavigate(WebWindow& page)
{
    sHookCalls.push_back("navigate " + Narrow(sWindows->PageURL(page.mWindow).View()));
}
void OnReset(WebWindow&)
{
    sHookCalls.push_back("reset");
}

class WebWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sHookCalls.clear();
        sWindows = &mWindows;
        mWindows.Show(mFrame, ShowCommand::_SHOW);
    }

    HeadlessWindowSystem mWindows;
    RecordingProcedure mFrameProcedure;
    WindowHandle mFrame = mWindows.CreateWindow(Desc(WindowKind::_FRAME, &mFrameProcedure));
    LogCapture mLog;
};

TEST_F(WebWindowTest, ANewPageStaysHiddenUntilItsDocumentCompletes)
{
    WebWindow page(mWindows);
    ASSERT_TRUE(page.Create(WebWindow::_CHILD_PAGE, mFrame, 0, 0, 800, 600));
    page.mOnNavigate = OnNavigate;
    page.mOnReset = OnReset;
    EXPECT_TRUE(page.mShown);
    EXPECT_FALSE(mWindows.IsVisible(page.mWindow));
    EXPECT_EQ(mWindows.Parent(page.mWindow), mFrame);
    char line[128];
    std::snprintf(line, sizeof line, "[MC] Show page 0x%x in window 0x%x, pagedone 0, ready 0, force 0", page.mWindow,
                  page.mWindow);
    EXPECT_TRUE(mLog.TraceContains(line)) << line;

    // A frame's document completing again does not reset; the next page's first completion does.
    mWindows.LoadPage(page.mWindow, u"http://127.0.0.1/login", {});
    mWindows.FinishPageLoad(page.mWindow, {});
    mWindows.StartPageLoad(page.mWindow, u"http://127.0.0.1/next");
    mWindows.CommitPageLoad(page.mWindow);
    mWindows.FinishPageLoad(page.mWindow, {});
    Pump(mWindows);

    EXPECT_EQ(sHookCalls, (std::vector<std::string>{"navigate http://127.0.0.1/login", "reset",
                                                    "navigate http://127.0.0.1/next", "reset"}));
    EXPECT_TRUE(page.mReady);
    EXPECT_TRUE(mWindows.IsVisible(page.mWindow));
    EXPECT_TRUE(mLog.TraceContains("ready in window"));
}

TEST_F(WebWindowTest, AReadyPageThatNavigatesAwayIsReportedOnce)
{
    WebWindow page(mWindows);
    page.Create(WebWindow::_CHILD_PAGE, mFrame, 0, 0, 800, 600);
    page.mOnLoad = OnLoad;
    page.mOnReset = OnReset;

    mWindows.StartPageLoad(page.mWindow, u"http://127.0.0.1/a");  // not ready yet: no onLoad
    mWindows.FinishPageLoad(page.mWindow, {});
    Pump(mWindows);
    ASSERT_TRUE(page.mReady);

    mWindows.StartPageLoad(page.mWindow, u"http://127.0.0.1/b");
    mWindows.StartPageLoad(page.mWindow, u"http://127.0.0.1/c");
    Pump(mWindows);
    EXPECT_EQ(sHookCalls, (std::vector<std::string>{"reset", "load"}));
    EXPECT_FALSE(page.mReady);
    EXPECT_FALSE(page.mShown);
    EXPECT_FALSE(mWindows.IsVisible(page.mWindow)) << "hidden by the hook";

    // The core shows it again; it appears at the next completion.
    page.ShowPage(false);
    EXPECT_FALSE(mWindows.IsVisible(page.mWindow));
    mWindows.FinishPageLoad(page.mWindow, {});
    Pump(mWindows);
    EXPECT_TRUE(mWindows.IsVisible(page.mWindow));
    EXPECT_TRUE(mLog.TraceContains("Hide page"));
}

TEST_F(WebWindowTest, ShowWhenDoneShowsThePageWhenItsScriptsStart)
{
    WebWindow waiting(mWindows);
    waiting.Create(WebWindow::_CHILD_PAGE, mFrame, 0, 0, 800, 600);
    waiting.mShowWhenDone = true;
    WebWindow quiet(mWindows);
    quiet.Create(WebWindow::_CHILD_PAGE, mFrame, 0, 0, 800, 600);

    for (WebWindow* page : {&waiting, &quiet}) {
        mWindows.StartPageLoad(page->mWindow, u"http://127.0.0.1/");
        mWindows.BeginPageScripts(page->mWindow);
    }
    Pump(mWindows);
    EXPECT_TRUE(waiting.mPageDone);
    EXPECT_TRUE(mWindows.IsVisible(waiting.mWindow));
    EXPECT_TRUE(mLog.TraceContains("done in window"));
    EXPECT_FALSE(quiet.mPageDone);
    EXPECT_FALSE(mWindows.IsVisible(quiet.mWindow));
    EXPECT_TRUE(mLog.TraceContains("[MC] Start to load page, but not shown"));

    // A forced show does not wait for the page.
    quiet.ShowPage(true);
    EXPECT_TRUE(mWindows.IsVisible(quiet.mWindow));
}

TEST_F(WebWindowTest, AFailedLoadIsOnlyTraced)
{
    WebWindow page(mWindows);
    page.Create(WebWindow::_CHILD_PAGE, mFrame, 0, 0, 800, 600);
    mWindows.StartPageLoad(page.mWindow, u"http://127.0.0.1/unreachable");
    mWindows.FailPageLoad(page.mWindow);
    Pump(mWindows);
    EXPECT_TRUE(mLog.TraceContains("visit error, pagedone 0, ready 0"));
    EXPECT_FALSE(mWindows.IsVisible(page.mWindow));
}

TEST_F(WebWindowTest, PopupsArePlacedFromTheirOwnerAndChildrenInIt)
{
    mWindows.Move(mFrame, 200, 100, 800, 600);
    WebWindow popup(mWindows);
    ASSERT_TRUE(popup.Create(WebWindow::_POPUP_PAGE, mFrame, 10, 20, 300, 200));
    EXPECT_EQ(mWindows.Parent(popup.mWindow), 0u);
    EXPECT_EQ(mWindows.Owner(popup.mWindow), mFrame);
    EXPECT_EQ(mWindows.ExStyle(popup.mWindow), _EXSTYLE_TOOL_WINDOW);
    WindowRect rect;
    mWindows.GetRect(popup.mWindow, rect);
    EXPECT_EQ(rect, (WindowRect{210, 120, 510, 320}));
    EXPECT_EQ(popup.mX, 10) << "the record keeps the offset";

    WebWindow im(mWindows);
    ASSERT_TRUE(im.Create(WebWindow::_IM, mFrame, 10, 20, 300, 200));
    EXPECT_FALSE(im.mShown) << "the IM window is shown when the user opens it";
    mWindows.GetRect(im.mWindow, rect);
    EXPECT_EQ(rect, (WindowRect{10, 20, 310, 220}));
    EXPECT_FALSE(im.Create(WebWindow::_IM, mFrame, 0, 0, 1, 1)) << "one window per record";
}

// Closing a page closes its frame; destroying the record destroys the window.
TEST_F(WebWindowTest, CloseGoesToTheOwnerAndTheWindowDiesWithItsRecord)
{
    static int sDestroyed;
    sDestroyed = 0;
    WindowHandle handle = 0;
    {
        WebWindow page(mWindows);
        page.Create(WebWindow::_CHILD_PAGE, mFrame, 0, 0, 800, 600);
        page.mOnDestroy = [] { sDestroyed++; };
        handle = page.mWindow;
        mWindows.RequestClose(handle);
        Pump(mWindows);
        EXPECT_EQ(mFrameProcedure.Numbers(), (std::vector<_dword>{_MSG_CLOSE}));
        EXPECT_FALSE(mWindows.IsWindow(mFrame)) << "the frame did not handle it: default processing";
    }
    EXPECT_EQ(sDestroyed, 1);
    EXPECT_FALSE(mWindows.IsWindow(handle));
}

} // namespace
