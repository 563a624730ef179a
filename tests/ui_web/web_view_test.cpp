// The page view on WebKitGTK with real pages from loopback sites: the page events, the page's calls
// to the launcher, its "param" elements, and the switches that turn page features off.
#include "ui_web/web_test_support.h"

#include "support/test_support.h"
#include "ui/window_message.h"

#include <gdk/gdkkeysyms.h>
#include <webkit2/webkit2.h>

namespace VexelTest {

namespace {

using namespace Vexel;

// Drives a real browser view over small sites on loopback addresses and checks what the launcher's
// side is told. A test puts pages on a site, loads one, and waits for a condition, because page
// events and script calls arrive later through the main loop. Load events collect in mEvents, and
// calls a page makes on window.external collect in mSent. Pages use consoleMsg to report that a
// step has been reached, so checks that something did not happen come after such a wait.
class WebViewTest : public PageFixture {
protected:
    TestSite mSite;
};

TEST_F(WebViewTest, ALoadThatSucceedsReportsItsEventsInOrder)
{
    mSite.Page("/a", Html("<p>a</p>"));
    EXPECT_EQ(mView->ReadyState(), PageReadyState::_UNINITIALISED);
    ASSERT_TRUE(Load(mSite.Url("/a")));
    // The whole list is compared, so a repeated or extra event fails the test as much as a missing
    // one.
    EXPECT_EQ(mEvents, (std::vector<_dword>{_MSG_PAGE_STARTED, _MSG_PAGE_COMMITTED, _MSG_PAGE_DOCUMENT_START,
                                            _MSG_PAGE_FINISHED}));
    EXPECT_EQ(Narrow(mView->URL().Text()), mSite.Url("/a"));
    EXPECT_EQ(mView->ReadyState(), PageReadyState::_COMPLETE);
}

TEST_F(WebViewTest, ALoadThatFailsEndsWithTheFailureAndKeepsTheOldPage)
{
    mSite.Page("/a", Html("<p>a</p>"));
    ASSERT_TRUE(Load(mSite.Url("/a")));
    mEvents.clear();
    std::string closed;
    {
        // The site lives just for this block. Once it is destroyed nothing answers at the address,
        // so the load below fails without depending on an outside host.
        TestSite gone;
        closed = gone.Url("/missing");
    }
    // Load is true here too: it reports that the load came to an end, not that it succeeded.
    ASSERT_TRUE(Load(closed));
    // There is no commit event, and that is why the old URL and the complete state survive: the
    // new page never took the old one's place.
    EXPECT_EQ(mEvents, (std::vector<_dword>{_MSG_PAGE_STARTED, _MSG_PAGE_FAILED}));
    EXPECT_EQ(Narrow(mView->URL().Text()), mSite.Url("/a"));
    EXPECT_EQ(mView->ReadyState(), PageReadyState::_COMPLETE);
}

TEST_F(WebViewTest, AStoppedLoadEndsAsAFailure)
{
    mSite.StallingPage("/slow");
    ASSERT_TRUE(mView->Navigate(Wide(mSite.Url("/slow")).c_str()));
    // Waits for both sides, the request at the site and the start event in the view, so that Stop
    // hits a load that is really under way.
    ASSERT_TRUE(RunUntil([&] { return mSite.Requests("/slow") == 1 && EventCount(_MSG_PAGE_STARTED) == 1; }));
    EXPECT_EQ(mView->ReadyState(), PageReadyState::_LOADING);
    ASSERT_TRUE(mView->Stop());
    ASSERT_TRUE(WaitForEvent(_MSG_PAGE_FAILED));
    // The held answer is let go after the failure has arrived; sooner, the page might still have
    // loaded.
    mSite.Release();
    EXPECT_EQ(mEvents, (std::vector<_dword>{_MSG_PAGE_STARTED, _MSG_PAGE_FAILED}));
    // No page was committed before this load, so there is no old URL to fall back to.
    EXPECT_EQ(mView->URL().Length(), 0u);
}

TEST_F(WebViewTest, ReloadLoadsThePageAgain)
{
    EXPECT_FALSE(mView->Reload());  // nothing loaded yet
    mSite.Page("/a", Html("<p>a</p>"));
    ASSERT_TRUE(Load(mSite.Url("/a")));
    ASSERT_TRUE(mView->Reload());
    // The events of the first load are still in the list, so the wait has to ask for the second
    // finish; the first would satisfy it at once.
    ASSERT_TRUE(WaitForEvent(_MSG_PAGE_FINISHED, 2));
    EXPECT_EQ(mSite.Requests("/a"), 2);
    EXPECT_EQ(EventCount(_MSG_PAGE_STARTED), 2u);
}

// The page and a frame of another origin (127.0.0.2) both call window.external.
TEST_F(WebViewTest, ExternalCallsReachTheTopLevelWindowFromEveryFrame)
{
    TestSite other("127.0.0.2");
    other.Page("/frame", Html("<script>window.external.getGsName('frame server');"
                              "window.external.consoleMsg('frame done');</script>"));
    // The three ismc tests hold together only if it can be called and also compares equal to true,
    // so neither a plain boolean nor a plain function would pass.
    mSite.Page("/a", Html("<script>"
                          "var e = window.external;"
                          "e.consoleMsg('ismc ' + (e.ismc == true) + ' ' + (e.ismc() === true) + ' ' + !!e.ismc);"
                          "e.getNewMsg();"
                          "e.getGsName();"          // no argument: nothing is sent
                          "e.getGsName(42);"        // not a text: the empty name
                          "e.getGsName('server 1');"
                          "</script><iframe src=\"" + other.Url("/frame") + "\"></iframe>"));
    ASSERT_TRUE(Load(mSite.Url("/a")));
    // The frame sends its name before this text, so once the text is here the name is too. The
    // page's own script stands before the iframe and has run by then.
    ASSERT_TRUE(WaitForConsole(u"frame done"));
    ASSERT_TRUE(WaitForConsole(u"ismc true true true"));
    std::vector<std::pair<_dword, std::u16string>> calls;
    for (const SentMessage& sent : mSent)
        if (sent.mMessage != 1226)
            calls.emplace_back(sent.mMessage, sent.mText);
    // getNewMsg gives the 1224. The getGsName call without an argument leaves no entry, 42 becomes
    // an empty name, and the two texts arrive unchanged, the frame's last.
    EXPECT_EQ(calls, (std::vector<std::pair<_dword, std::u16string>>{
                         {1224, u""}, {1225, u""}, {1225, u"server 1"}, {1225, u"frame server"}}));
    for (const SentMessage& sent : mSent)
        EXPECT_EQ(sent.mLParam, sent.mMessage == 1225 ? 1 : 0);
}

TEST_F(WebViewTest, ParamsComeFromThePageAndItsFramesOfOtherOrigins)
{
    TestSite other("127.0.0.2");
    other.Page("/frame", Html("<param name=\"libmd5\" value=\"from frame\">"));
    // Covers the odd cases: spaces around a value are trimmed, a param without a name is dropped,
    // and one without a value is kept with an empty text.
    mSite.Page("/game", Html("<param name=\"libmd5\" value=\" x \">"
                             "<param value=\"no name\">"
                             "<param name=\"liburl\" value=\"y\">"
                             "<param name=\"empty\">"
                             "<iframe src=\"" + other.Url("/frame") + "\"></iframe>"
                             "<param name=\"size\" value=\"900\">"));
    ASSERT_TRUE(Load(mSite.Url("/game")));
    Array<PageParam> params;
    ASSERT_TRUE(RunUntil([&] {
        // Emptied on each try, so that incomplete answers from several tries cannot add up to 5.
        params.Clear();
        mView->GetParams(params);
        return params.Length() == 5;
    }));
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const PageParam& pair : params)
        pairs.emplace_back(Narrow(pair.mName.Text()), Narrow(pair.mValue.Text()));
    // The page's own params come first, even "size", which stands after the iframe in the source.
    // The repeated "libmd5" is kept as a second entry, so a reader taking the first match gets the
    // page's value.
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{
                         {"libmd5", "x"}, {"liburl", "y"}, {"empty", ""}, {"size", "900"}, {"libmd5", "from frame"}}));

    // The next page's commit replaces them once the core has taken it.
    mSite.Page("/plain", Html("<p>none</p>"));
    ASSERT_TRUE(Load(mSite.Url("/plain")));
    params.Clear();
    mView->GetParams(params);
    EXPECT_EQ(params.Length(), 0u);
}

// Dialogs and the context menu reach the browser's own handling (a handler connected after the
// view's) only while the feature is on.
class WebViewFeatureTest : public WebViewTest {
protected:
    // Returning TRUE tells WebKit that the dialog is dealt with, so nothing waits for a user. The
    // confirm is left unanswered and counts as false in the page.
    static gboolean CountDialog(WebKitWebView*, WebKitScriptDialog*, gpointer count)
    {
        ++*static_cast<int*>(count);
        return TRUE;
    }
    // TRUE keeps the menu from being shown; the signal has been counted by then.
    static gboolean CountMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer count)
    {
        ++*static_cast<int*>(count);
        return TRUE;
    }

    // Opens a page that shows an alert, then right-clicks it.
    void OpenAndClick()
    {
        // Dialogs block the script, so the text "after alert false" proves that both are over. It
        // reads the same whether they were handled or suppressed, which lets both tests share this
        // page. The contextmenu listener does not cancel the event, so the page itself does not
        // prevent a menu.
        mSite.Page("/dialog", Html("<div style=\"height:3000px\" oncontextmenu=\"\">text</div><script>"
                                   "window.addEventListener('load', function () {"
                                   "alert('hello'); window.external.consoleMsg('after alert ' + confirm('ok?'));"
                                   "});"
                                   "document.addEventListener('contextmenu', function () {"
                                   "window.external.consoleMsg('menu event'); });"
                                   "</script>"));
        ASSERT_TRUE(Load(mSite.Url("/dialog")));
        ASSERT_TRUE(WaitForConsole(u"after alert false"));
        GtkWidget* browser = Browser();
        // A click sent to a window that is not yet on screen would be lost.
        ASSERT_TRUE(WaitUntilViewable(browser));
        Click(browser, 50, 50, 3);
        ASSERT_TRUE(WaitForConsole(u"menu event"));
    }
};

TEST_F(WebViewFeatureTest, DialogsAndContextMenuWorkWhileOn)
{
    int dialogs = 0, menus = 0;
    // An empty page is loaded first so that the counters can be connected, behind the view's own
    // handlers, before the page with the dialogs opens.
    mSite.Page("/warm", Html(""));
    ASSERT_TRUE(Load(mSite.Url("/warm")));
    g_signal_connect(Browser(), "script-dialog", G_CALLBACK(CountDialog), &dialogs);
    g_signal_connect(Browser(), "context-menu", G_CALLBACK(CountMenu), &menus);
    OpenAndClick();
    // One for the alert and one for the confirm.
    EXPECT_EQ(dialogs, 2);
    // The page's own event can be reported before the browser asks for the menu, so the count is
    // waited for.
    EXPECT_TRUE(RunUntil([&] { return menus == 1; }));
}

TEST_F(WebViewFeatureTest, DialogsAndContextMenuAreSuppressedWhenOff)
{
    int dialogs = 0, menus = 0;
    ASSERT_TRUE(mView->DisableFeatures(_PAGE_DIALOGS | _PAGE_CONTEXT_MENU | _PAGE_SCROLL_BARS | _PAGE_PLUGINS));
    mSite.Page("/warm", Html(""));
    ASSERT_TRUE(Load(mSite.Url("/warm")));
    // Handlers run in the order they were connected, and one that returns TRUE ends the signal.
    // These counters therefore stay at 0 if the view's handlers stop it first.
    g_signal_connect(Browser(), "script-dialog", G_CALLBACK(CountDialog), &dialogs);
    g_signal_connect(Browser(), "context-menu", G_CALLBACK(CountMenu), &menus);
    OpenAndClick();
    // The page's own contextmenu event came; a menu would have been asked for before the page
    // could answer a further round trip.
    mSite.Page("/after", Html(""));
    ASSERT_TRUE(Load(mSite.Url("/after")));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(menus, 0);
}

TEST_F(WebViewTest, ScrollBarsOffHidesThePagesScrollBars)
{
    mSite.Page("/long", Html("<div style=\"height:3000px;width:3000px\"></div><script>"
                             "window.addEventListener('load', function () {"
                             "window.external.consoleMsg('scroll bars ' + "
                             "getComputedStyle(document.documentElement).scrollbarWidth); });</script>"));
    ASSERT_TRUE(Load(mSite.Url("/long")));
    ASSERT_TRUE(WaitForConsole(u"scroll bars auto"));
    // The switch is followed by a fresh load, and the page reports its style again. The old "auto"
    // text is still in the list but cannot satisfy the wait for "none".
    ASSERT_TRUE(mView->DisableFeatures(_PAGE_SCROLL_BARS));
    ASSERT_TRUE(Load(mSite.Url("/long")));
    EXPECT_TRUE(WaitForConsole(u"scroll bars none"));
}

TEST_F(WebViewTest, BackspaceEditsTextButNeverGoesBack)
{
    mSite.Page("/first", Html("<p>first</p>"));
    // The page moves the focus itself: letting go of x puts the caret behind the third character
    // of "abc". The test can thus go from outside the field to inside it without a second click.
    mSite.Page("/second", Html("<input id=\"field\" value=\"abc\"><script>"
                               "var field = document.getElementById('field');"
                               "field.addEventListener('input', function () { window.external.consoleMsg('value ' + field.value); });"
                               "document.addEventListener('keyup', function (e) {"
                               "  window.external.consoleMsg('key ' + e.key); if (e.key === 'x') { field.focus(); field.setSelectionRange(3, 3); } });"
                               "document.addEventListener('mouseup', function () { window.external.consoleMsg('clicked'); });"
                               "</script>"));
    // Gives the browser a page to go back to; without it, Backspace would have nowhere to go and
    // the test would prove nothing.
    ASSERT_TRUE(Load(mSite.Url("/first")));
    ASSERT_TRUE(Load(mSite.Url("/second")));
    GtkWidget* browser = Browser();
    ASSERT_TRUE(WaitUntilViewable(browser));

    // Outside the field: nothing happens.
    Click(browser, 200, 200, 1);
    // The browser passes clicks and keys to the page on separate queues: a click handled after the
    // keys would take the focus out of the field again.
    ASSERT_TRUE(WaitForConsole(u"clicked"));
    PressKey(browser, GDK_KEY_BackSpace);
    // The page reports the key when it is released, so the Backspace has been through the page
    // before the checks below look for its effect.
    ASSERT_TRUE(WaitForConsole(u"key Backspace"));
    PressKey(browser, GDK_KEY_x);
    ASSERT_TRUE(WaitForConsole(u"key x"));
    // One start for each of the two loads; going back would have added a third.
    EXPECT_EQ(EventCount(_MSG_PAGE_STARTED), 2u);
    EXPECT_EQ(Narrow(mView->URL().Text()), mSite.Url("/second"));

    // Inside the field (the page focused it after the x): it deletes a character.
    mSent.clear();
    PressKey(browser, GDK_KEY_BackSpace);
    // The caret stood at 3, so one character goes and "abc" becomes "ab". This shows that the key
    // is not simply swallowed everywhere.
    EXPECT_TRUE(WaitForConsole(u"value ab")) << Narrow(ConsoleTexts().empty() ? u"" : ConsoleTexts().back());
    EXPECT_EQ(EventCount(_MSG_PAGE_STARTED), 2u);
}

TEST_F(WebViewTest, NewWindowsAreNotOpenedInTheLauncher)
{
    mSite.Page("/popup", Html("<script>var w = window.open('about:blank');"
                              "window.external.consoleMsg('opened ' + (w !== null));</script>"));
    ASSERT_TRUE(Load(mSite.Url("/popup")));
    // window.open gives the script null when the browser makes no window for it, so the page
    // itself can report the refusal.
    EXPECT_TRUE(WaitForConsole(u"opened false"));
}

} // namespace

} // namespace VexelTest
