// The page view on WebKitGTK with real pages from loopback sites: the page events, the page's calls
// to the launcher, its "param" elements, and the switches that turn page features off.
#include "ui/gtk/web/web_test_support.h"

#include "support/test_support.h"
#include "ui/window_system/window_message.h"

#include <gdk/gdkkeysyms.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <webkit2/webkit2.h>

namespace VexelTest {

namespace {

using namespace Vexel;

class WebViewTest : public PageFixture {
protected:
    TestSite mSite;
};

TEST_F(WebViewTest, ALoadThatSucceedsReportsItsEventsInOrder)
{
    mSite.Page("/a", Html("<p>a</p>"));
    EXPECT_EQ(mView->ReadyState(), PageReadyState::_UNINITIALISED);
    ASSERT_TRUE(Load(mSite.Url("/a")));
    EXPECT_EQ(mEvents, (std::vector<_dword>{_MSG_PAGE_STARTED, _MSG_PAGE_COMMITTED, _MSG_PAGE_DOCUMENT_START,
                                            _MSG_PAGE_FINISHED}));
    EXPECT_EQ(Narrow(mView->URL().Text()), mSite.Url("/a"));
    EXPECT_EQ(mView->ReadyState(), PageReadyState::_COMPLETE);
}

// A site that is down: the failure, then the error page (a document of its own for the core to
// show, the old address and state kept), which loads the page by itself once the site is up.
TEST_F(WebViewTest, AFailedLoadShowsTheErrorPageUntilTheSiteComesBack)
{
    LogCapture log;
    mSite.Page("/a", Html("<p>a</p>"));
    ASSERT_TRUE(Load(mSite.Url("/a")));
    mEvents.clear();
    std::string closed;
    int port = 0;
    {
        TestSite gone;
        closed = gone.Url("/back?k=secret");
        port = gone.Port();
    }
    ASSERT_TRUE(Load(closed));
    ASSERT_TRUE(WaitForEvent(_MSG_PAGE_FINISHED));
    EXPECT_EQ(mEvents, (std::vector<_dword>{_MSG_PAGE_STARTED, _MSG_PAGE_FAILED, _MSG_PAGE_FINISHED}));
    EXPECT_EQ(Narrow(mView->URL().Text()), mSite.Url("/a"));
    EXPECT_EQ(mView->ReadyState(), PageReadyState::_COMPLETE);
    EXPECT_EQ(Evaluate("document.getElementById('reason').textContent"),
              "The game's server is not answering. It may be busy or down for maintenance.");
    // The skin's colours: the main window's bronze border behind white text by default.
    EXPECT_EQ(Evaluate("getComputedStyle(document.body).backgroundColor"), "rgb(128, 97, 66)");
    EXPECT_TRUE(log.TraceContains("Error page shown, next try in 2 s"));
    for (const std::string& line : log.Trace())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;

    TestSite back("127.0.0.1", port);
    ASSERT_EQ(back.Port(), port);
    back.Page("/back", Html("<p id=\"back\">back</p>"));
    ASSERT_TRUE(WaitForEvent(_MSG_PAGE_FINISHED, 2));
    EXPECT_EQ(Narrow(mView->URL().Text()), closed);
    EXPECT_EQ(back.Requests("/back"), 1);
    EXPECT_EQ(Evaluate("document.getElementById('back').textContent"), "back");
}

// A web process killed under its page: the page is loaded again once; killed again before it
// came back, the error page shows why.
TEST_F(WebViewTest, AKilledWebProcessReloadsOnceThenShowsTheErrorPage)
{
    LogCapture log;
    mSite.Page("/a", Html("<p>a</p>"));
    ASSERT_TRUE(Load(mSite.Url("/a")));
    auto killAll = [] {
        std::vector<pid_t> processes = WebProcesses();
        for (pid_t pid : processes)
            kill(pid, SIGKILL);
        return !processes.empty();
    };
    ASSERT_TRUE(killAll());
    ASSERT_TRUE(RunUntil([&] { return mSite.Requests("/a") == 2 && EventCount(_MSG_PAGE_FINISHED) == 2; }));
    EXPECT_TRUE(log.TraceContains("The page's web process ended (it crashed), reloading"));

    mSite.StallingPage("/slow");
    mView->Navigate(Wide(mSite.Url("/slow")).c_str());
    ASSERT_TRUE(RunUntil([&] { return mSite.Requests("/slow") == 1; }));
    ASSERT_TRUE(killAll());
    ASSERT_TRUE(RunUntil([&] { return mSite.Requests("/slow") == 2; }));
    ASSERT_TRUE(killAll());
    ASSERT_TRUE(RunUntil([&] { return log.TraceContains("Error page shown"); }));
    EXPECT_TRUE(log.TraceContains("(it crashed), showing the error page"));
    ASSERT_TRUE(RunUntil([&] {
        return Evaluate("document.getElementById('reason') ? document.getElementById('reason').textContent : ''") ==
               "The page stopped working. It is loaded again shortly.";
    }));
    mSite.Release();
}

// The cookie store gives the cookies a request to the site's root carries, session and HttpOnly
// ones included, and none of another host.
TEST_F(WebViewTest, TheCookieStoreAnswersWithSessionAndHttpOnlyCookies)
{
    // Set by the server: a session cookie that page scripts cannot read; and one set by script.
    mSite.Page("/a", Html("<script>document.cookie = 'script=1; path=/';</script>"), "sid=abc; Path=/; HttpOnly");
    ASSERT_TRUE(Load(mSite.Url("/a")));
    auto query = [&](const std::string& url) {
        std::vector<std::string> names;
        bool done = false;
        EXPECT_TRUE(Vexel::GtkWebView::QueryCookies(Wide(url).c_str(), [&](const Array<PageCookie>& cookies) {
            for (const PageCookie& cookie : cookies)
                names.push_back(Narrow(cookie.mName.Text()) + "=" + Narrow(cookie.mValue.Text()));
            done = true;
        }));
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return names;
    };
    // (Other tests of the run keep cookies of their own in the same store.) The script's cookie
    // reaches the store from the web process a little after the load finished: ask until it is there.
    std::vector<std::string> cookies;
    auto holds = [&](const char* cookie) { return std::find(cookies.begin(), cookies.end(), cookie) != cookies.end(); };
    EXPECT_TRUE(RunUntil([&] {
        cookies = query("http://127.0.0.1/");
        return holds("script=1") && holds("sid=abc");
    })) << ::testing::PrintToString(cookies);
    EXPECT_TRUE(query("http://127.0.0.9/").empty());
}

TEST_F(WebViewTest, AStoppedLoadEndsAsAFailure)
{
    mSite.StallingPage("/slow");
    ASSERT_TRUE(mView->Navigate(Wide(mSite.Url("/slow")).c_str()));
    ASSERT_TRUE(RunUntil([&] { return mSite.Requests("/slow") == 1 && EventCount(_MSG_PAGE_STARTED) == 1; }));
    EXPECT_EQ(mView->ReadyState(), PageReadyState::_LOADING);
    ASSERT_TRUE(mView->Stop());
    ASSERT_TRUE(WaitForEvent(_MSG_PAGE_FAILED));
    mSite.Release();
    EXPECT_EQ(mEvents, (std::vector<_dword>{_MSG_PAGE_STARTED, _MSG_PAGE_FAILED}));
    EXPECT_EQ(mView->URL().Length(), 0u);
}

TEST_F(WebViewTest, ReloadLoadsThePageAgain)
{
    EXPECT_FALSE(mView->Reload());  // nothing loaded yet
    mSite.Page("/a", Html("<p>a</p>"));
    ASSERT_TRUE(Load(mSite.Url("/a")));
    ASSERT_TRUE(mView->Reload());
    ASSERT_TRUE(WaitForEvent(_MSG_PAGE_FINISHED, 2));
    EXPECT_EQ(mSite.Requests("/a"), 2);
    EXPECT_EQ(EventCount(_MSG_PAGE_STARTED), 2u);
}

// A frame of another origin (127.0.0.2) tries everything a page script can to reach the launcher;
// the top document and a frame of its own origin call window.external. The foreign frame tells the
// top document what it saw, and the top document passes that on.
TEST_F(WebViewTest, ExternalCallsCountOnlyFromTheOperatorsFrames)
{
    TestSite other("127.0.0.2");
    const std::string attack =
        "<script>"
        "var seen = typeof window.external + ' ' + typeof (window.webkit && window.webkit.messageHandlers);"
        "try { document.dispatchEvent(new CustomEvent('vexel-external', {detail: '[\"getGsName\",\"forged\"]'})); } catch (e) {}"
        "try { window.parent.external.getGsName('through parent'); } catch (e) { seen += ' parent refused'; }"
        "window.parent.postMessage(seen, '*');"
        "</script>";
    other.Page("/frame", Html(attack));
    mSite.Page("/own", Html("<script>window.external.consoleMsg('own frame');</script>"));
    mSite.Page("/a", Html("<script>"
                          "var e = window.external;"
                          "e.consoleMsg('ismc ' + (e.ismc == true) + ' ' + (e.ismc() === true) + ' ' + !!e.ismc);"
                          "e.getNewMsg();"
                          "e.getGsName();"          // no argument: nothing is sent
                          "e.getGsName(42);"        // not a text: the empty name
                          "e.getGsName('server 1');"
                          "window.addEventListener('message', function (m) { e.consoleMsg('frame saw ' + m.data); });"
                          "</script><iframe src=\"" + mSite.Url("/own") + "\"></iframe>"
                          "<iframe src=\"" + other.Url("/frame") + "\"></iframe>"));
    ASSERT_TRUE(Load(mSite.Url("/a")));
    ASSERT_TRUE(WaitForConsole(u"frame saw undefined undefined parent refused"));
    ASSERT_TRUE(WaitForConsole(u"own frame"));
    ASSERT_TRUE(WaitForConsole(u"ismc true true true"));
    std::vector<std::pair<_dword, std::u16string>> calls;
    for (const SentMessage& sent : mSent)
        if (sent.mMessage != 1226)
            calls.emplace_back(sent.mMessage, sent.mText);
    EXPECT_EQ(calls, (std::vector<std::pair<_dword, std::u16string>>{{1224, u""}, {1225, u""}, {1225, u"server 1"}}));
    for (const SentMessage& sent : mSent)
        EXPECT_EQ(sent.mLParam, sent.mMessage == 1225 ? 1 : 0);

    // Once the operator names that origin, the same frame is heard.
    mSent.clear();
    Vexel::Array<Vexel::String> origins;
    origins.Append(Vexel::String(Wide(other.Url("/")).c_str()));
    Vexel::GtkWebView::SetOperatorOrigins(origins);
    ASSERT_TRUE(Load(mSite.Url("/a")));
    ASSERT_TRUE(WaitForConsole(u"frame saw object undefined parent refused"));
    ASSERT_TRUE(RunUntil([&] {
        return std::any_of(mSent.begin(), mSent.end(), [](const SentMessage& sent) { return sent.mText == u"forged"; });
    }));
}

// Params come from the top document and frames of the operator's origins, in document order, and
// whenever the page writes them; the top document's values win over a frame's.
TEST_F(WebViewTest, ParamsComeFromTheOperatorsFramesWhenTheyAreWritten)
{
    TestSite other("127.0.0.3");
    other.Page("/frame", Html("<param name=\"liburl\" value=\"http://elsewhere/loader\"><param name=\"ad\" value=\"1\">"));
    mSite.Page("/own", Html("<param name=\"libmd5\" value=\"from frame\"><param name=\"param9\" value=\"k=v\">"));
    mSite.Page("/game", Html("<param name=\"libmd5\" value=\" x \">"
                             "<param value=\"no name\">"
                             "<param name=\"empty\">"
                             "<iframe src=\"" + mSite.Url("/own") + "\"></iframe>"
                             "<iframe src=\"" + other.Url("/frame") + "\"></iframe>"
                             "<param name=\"size\" value=\"900\">"
                             // The loader's address comes a moment after the load.
                             "<script>window.addEventListener('load', function () { setTimeout(function () {"
                             "  var p = document.createElement('param'); p.name = 'liburl'; p.value = 'y';"
                             "  document.body.appendChild(p);"
                             "  document.getElementsByName('size')[0].setAttribute('value', '901');"
                             "}, 200); });</script>"));
    ASSERT_TRUE(Load(mSite.Url("/game")));
    auto pairs = [&] {
        Array<PageParam> params;
        mView->GetParams(params);
        std::vector<std::pair<std::string, std::string>> list;
        for (const PageParam& pair : params)
            list.emplace_back(Narrow(pair.mName.Text()), Narrow(pair.mValue.Text()));
        return list;
    };
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"libmd5", "x"}, {"empty", ""}, {"size", "901"}, {"liburl", "y"}, {"param9", "k=v"}};
    ASSERT_TRUE(RunUntil([&] { return pairs() == expected; })) << ::testing::PrintToString(pairs());

    // The next page's commit replaces them once the core has taken it.
    mSite.Page("/plain", Html("<p>none</p>"));
    ASSERT_TRUE(Load(mSite.Url("/plain")));
    EXPECT_TRUE(pairs().empty());
}

// Dialogs and the context menu reach the browser's own handling (a handler connected after the
// view's) only while the feature is on.
class WebViewFeatureTest : public WebViewTest {
protected:
    static gboolean CountDialog(WebKitWebView*, WebKitScriptDialog*, gpointer count)
    {
        ++*static_cast<int*>(count);
        return TRUE;
    }
    static gboolean CountMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer count)
    {
        ++*static_cast<int*>(count);
        return TRUE;
    }

    // Opens a page that shows an alert, then right-clicks it.
    void OpenAndClick()
    {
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
        ASSERT_TRUE(WaitUntilViewable(browser));
        Click(browser, 50, 50, 3);
        ASSERT_TRUE(WaitForConsole(u"menu event"));
    }
};

TEST_F(WebViewFeatureTest, DialogsAndContextMenuWorkWhileOn)
{
    int dialogs = 0, menus = 0;
    mSite.Page("/warm", Html(""));
    ASSERT_TRUE(Load(mSite.Url("/warm")));
    g_signal_connect(Browser(), "script-dialog", G_CALLBACK(CountDialog), &dialogs);
    g_signal_connect(Browser(), "context-menu", G_CALLBACK(CountMenu), &menus);
    OpenAndClick();
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(RunUntil([&] { return menus == 1; }));
}

TEST_F(WebViewFeatureTest, DialogsAndContextMenuAreSuppressedWhenOff)
{
    int dialogs = 0, menus = 0;
    ASSERT_TRUE(mView->DisableFeatures(_PAGE_DIALOGS | _PAGE_CONTEXT_MENU | _PAGE_SCROLL_BARS | _PAGE_PLUGINS));
    mSite.Page("/warm", Html(""));
    ASSERT_TRUE(Load(mSite.Url("/warm")));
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
    ASSERT_TRUE(mView->DisableFeatures(_PAGE_SCROLL_BARS));
    ASSERT_TRUE(Load(mSite.Url("/long")));
    EXPECT_TRUE(WaitForConsole(u"scroll bars none"));
}

TEST_F(WebViewTest, BackspaceEditsTextButNeverGoesBack)
{
    mSite.Page("/first", Html("<p>first</p>"));
    mSite.Page("/second", Html("<input id=\"field\" value=\"abc\"><script>"
                               "var field = document.getElementById('field');"
                               "field.addEventListener('input', function () { window.external.consoleMsg('value ' + field.value); });"
                               "document.addEventListener('keyup', function (e) {"
                               "  window.external.consoleMsg('key ' + e.key); if (e.key === 'x') { field.focus(); field.setSelectionRange(3, 3); } });"
                               "document.addEventListener('mouseup', function () { window.external.consoleMsg('clicked'); });"
                               "</script>"));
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
    ASSERT_TRUE(WaitForConsole(u"key Backspace"));
    PressKey(browser, GDK_KEY_x);
    ASSERT_TRUE(WaitForConsole(u"key x"));
    EXPECT_EQ(EventCount(_MSG_PAGE_STARTED), 2u);
    EXPECT_EQ(Narrow(mView->URL().Text()), mSite.Url("/second"));

    // Inside the field (the page focused it after the x): it deletes a character.
    mSent.clear();
    PressKey(browser, GDK_KEY_BackSpace);
    EXPECT_TRUE(WaitForConsole(u"value ab")) << Narrow(ConsoleTexts().empty() ? u"" : ConsoleTexts().back());
    EXPECT_EQ(EventCount(_MSG_PAGE_STARTED), 2u);
}

TEST_F(WebViewTest, NewWindowsAreNotOpenedInTheLauncher)
{
    mSite.Page("/popup", Html("<script>var w = window.open('about:blank');"
                              "window.external.consoleMsg('opened ' + (w !== null));</script>"));
    ASSERT_TRUE(Load(mSite.Url("/popup")));
    EXPECT_TRUE(WaitForConsole(u"opened false"));
}

// A view that is dropped leaves nothing of its browser behind: a ref or handler kept, or a widget
// the browser made that nobody destroys, stays for the rest of the session, once more for every
// page the launcher makes anew. Weak references go at dispose, which a destroyed widget gets
// whoever still holds it, so the test watches each object's data, released only when it is freed.
TEST_F(WebViewTest, ADroppedViewFreesItsBrowserAndTheWidgetsInsideIt)
{
    mSite.Page("/a", Html("<p>a</p><param name=\"k\" value=\"v\">"));
    ASSERT_TRUE(Load(mSite.Url("/a")));
    std::vector<GtkWidget*> widgets = {Browser()};
    gtk_container_forall(GTK_CONTAINER(Browser()), +[](GtkWidget* child, gpointer list) {
        static_cast<std::vector<GtkWidget*>*>(list)->push_back(child);
    }, &widgets);
    ASSERT_GT(widgets.size(), 1u) << "the browser holds no widget of its own any more: the test shows nothing";
    // Shared with each object's data, which may be released after the test when one outlives it.
    struct Watch {
        std::shared_ptr<std::multiset<std::string>> mAlive;
        std::string mName;
    };
    auto alive = std::make_shared<std::multiset<std::string>>();
    for (GtkWidget* widget : widgets) {
        alive->insert(G_OBJECT_TYPE_NAME(widget));
        g_object_set_data_full(G_OBJECT(widget), "test-freed", new Watch{alive, G_OBJECT_TYPE_NAME(widget)},
                               +[](gpointer data) {
                                   std::unique_ptr<Watch> watch(static_cast<Watch*>(data));
                                   watch->mAlive->erase(watch->mAlive->find(watch->mName));
                               });
    }
    mView.reset();
    EXPECT_TRUE(RunUntil([&] { return alive->empty(); }, 5000))
        << "still alive: " << testing::PrintToString(*alive);
}

} // namespace

} // namespace VexelTest
