// Server information: the login key in the page address, the signed request with the browser's
// cookies, both answer forms, the server list and what the title bar and change-server window show.
#include "launcher/duties_fixture.h"

#include "common/digest.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/server/cookies.h"
#include "launcher/server/page_key.h"
#include "launcher/server/server_answer.h"
#include "launcher/server/server_info.h"
#include "launcher/startup/browser_data.h"
#include "platform/file.h"
#include "ui/skin/title_bar_item.h"

#include <sys/stat.h>

namespace VexelTest {
namespace {

using Vexel::String;

std::string Md5Hex(const std::string& text)
{
    Vexel::Digest digest = Vexel::MD5(text.data(), text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(digest.mWords);
    std::string hex;
    char pair[3];
    for (int i = 0; i < 16; i++) {
        std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        hex += pair;
    }
    return hex;
}

TEST(PageKeyTest, FindsTheKeyOrTheAlternativeOrNothing)
{
    struct Case {
        const char16_t* mUrl;
        const char16_t* mKey;
        const char16_t* mAlt;
        const char16_t* mExpected;
    } cases[] = {
        {u"http://g/play?a=1&skey=Ab_12&x=2", u"skey", u"sid", u"Ab_12"},
        {u"http://g/play?sid=77", u"skey", u"sid", u"77"},
        {u"http://g/play?skey=&sid=77", u"skey", u"sid", u"77"},
        {u"http://g/play?skey=S-1", u"skey", u"sid", u"S"},
        {u"http://g/play?other=1", u"skey", u"sid", u""},
        {u"http://g/play?sid=5", u"skey", u"", u""},
        // A name that is a pattern of its own yields a key only from a match with "=".
        {u"http://g/play?b=xyz", u"a|b", u"", u""},
        {u"http://g/play?skey=1", u"(", u"skey", u"1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(Vexel::PageKey(c.mUrl, c.mKey, c.mAlt).View()), Narrow(c.mExpected)) << Narrow(c.mUrl);
}

TEST(CookieFileTest, TakesTheHostsCookiesAndSkipsBrokenLines)
{
    std::string file = "# Netscape HTTP Cookie File\n"
                       "\n"
                       "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tabc\n"
                       "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\ttok\tsecret-1\r\n"
                       ".example.test\tTRUE\t/\tFALSE\t0\tparent\tp\n"
                       "example.test\tFALSE\t/\tFALSE\t0\texact\te\n"
                       "127.0.0.1\tFALSE\t/sub\tFALSE\t0\tdeep\td\n"
                       "127.0.0.1\tFALSE\t/\tTRUE\t0\tsecure\ts\n"
                       "127.0.0.1\tFALSE\t/\tFALSE\t100\told\to\n"
                       "127.0.0.1\tFALSE\t/\tFALSE\t9999999999\tlater\tl\n"
                       // The form libsoup writes: the SameSite policy as an eighth field.
                       "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tlax\tx\tLax\n"
                       // What a later writer adds after it is not looked at.
                       "127.0.0.1\tFALSE\t/\tFALSE\t0\tnine\tx\tNone\textra\n"
                       "127.0.0.1\tFALSE\t/\tFALSE\tx\tbad\tb\n"
                       "127.0.0.1\tFALSE\t/\tFALSE\t0\tshort\n"
                       "127.0.0.1\tFALSE\t/\tFALSE\t0\tinj\tvalue\x01more\n"
                       "127.0.0.1\tFALSE\t/\tFALSE\t0\tsplit\tv; admin=1\n"
                       "\t\t\t\t\t\t\n"
                       "127.0.0.1";
    EXPECT_EQ(Vexel::CookieHeaderFor(file, "127.0.0.1", false, 1000), "sid=abc; tok=secret-1; later=l; lax=x; nine=x");
    EXPECT_EQ(Vexel::CookieHeaderFor(file, "127.0.0.1", true, 1000),
              "sid=abc; tok=secret-1; secure=s; later=l; lax=x; nine=x");
    EXPECT_EQ(Vexel::CookieHeaderFor(file, "www.example.test", false, 1000), "parent=p");
    EXPECT_EQ(Vexel::CookieHeaderFor(file, "example.test", false, 1000), "parent=p; exact=e");
    EXPECT_EQ(Vexel::CookieHeaderFor(file, "badexample.test", false, 1000), "");
    EXPECT_EQ(Narrow(Vexel::UrlHost(u"http://127.0.0.1:8080/info?x").View()), "127.0.0.1");
    EXPECT_EQ(Narrow(Vexel::UrlHost(u"https://host.test/a").View()), "host.test");
    EXPECT_EQ(Narrow(Vexel::UrlHost(u" HTTP://Host.test:80/a").View()), "Host.test");
    EXPECT_EQ(Narrow(Vexel::CookieAddress(u"HTTPS://h.test:8443/info?k=1").View()), "https://h.test/");
    EXPECT_EQ(Narrow(Vexel::CookieAddress(u"HTTP://h.test/info").View()), "http://h.test/");
    EXPECT_EQ(Vexel::CookieAddress(u"http://").Length(), 0u);
    Vexel::Array<Vexel::PageCookie> store;
    for (auto [name, value] : {std::pair{u"a", u"1"}, {u"", u"x"}, {u"b;c", u"2"}, {u"d", u"3;e=4"}, {u"f", u"5"}})
        store.Append(Vexel::PageCookie{name, value});
    EXPECT_EQ(Narrow(Vexel::CookieHeader(store).View()), "a=1; f=5");
}

TEST(ServerAnswerTest, ReadsPlainAndNameForms)
{
    Vexel::ServerAnswer answer;
    ASSERT_TRUE(answer.Parse(R"({"code":0,"nick":"\u73a9\u5bb6","esc":"a\"b\\c\nd","plain":"\u00e9\"x","big":12.50,)"
                             R"("raw":"é","no":null,"obj":{"nick":"inner"},"data":{"nick":"\u4e8c"}})"));
    EXPECT_EQ(Narrow(answer.NameForm(u"nick", false).View()), "玩家");
    EXPECT_EQ(Narrow(answer.NameForm(u"esc", false).View()), "abcd");
    EXPECT_EQ(Narrow(answer.Plain(u"esc", false).View()), "a\"b\\c\nd");
    EXPECT_EQ(Narrow(answer.Plain(u"plain", false).View()), "é\"x");
    EXPECT_EQ(Narrow(answer.Plain(u"code", false).View()), "0");
    EXPECT_EQ(Narrow(answer.Plain(u"big", false).View()), "12.50");
    // Raw bytes of the name form are taken one by one, as the operator's servers expect.
    EXPECT_EQ(answer.NameForm(u"raw", false).View(), std::u16string_view(u"\u00c3\u00a9"));
    EXPECT_EQ(Narrow(answer.Plain(u"no", false).View()), "");
    EXPECT_EQ(Narrow(answer.Plain(u"missing", false).View()), "");
    EXPECT_EQ(Narrow(answer.NameForm(u"nick", true).View()), "二");
    EXPECT_TRUE(answer.HasData());
    // Members are those of the top-level object only.
    Vexel::ServerAnswer list;
    ASSERT_TRUE(list.Parse(R"(["x",{"nick":"y"}])"));
    EXPECT_EQ(list.Plain(u"", false).Length(), 0u);
    EXPECT_EQ(list.Plain(u"nick", false).Length(), 0u);
}

TEST(ServerAnswerTest, RefusesWhatIsNotOneJsonDocument)
{
    std::string deep(200000, '[');
    std::string huge = "{\"nick\":\"" + std::string(8 << 20, 'x') + "\"}";
    const std::string bad[] = {"", "{", "{\"nick\":\"abc", "not json", "{\"nick\":\"a\"} trailing",
                               "{\"nick\":\"\\ud800\"", deep, "{\"nick\":\"a\x01\"}",
                               std::string("{\"nick\":\"a\"}\0{\"nick\":\"b\"}", 25)};
    for (const std::string& text : bad) {
        Vexel::ServerAnswer answer;
        EXPECT_FALSE(answer.Parse(text)) << text.substr(0, 40);
        EXPECT_EQ(answer.Plain(u"nick", false).Length(), 0u);
        EXPECT_FALSE(answer.HasData());
    }
    Vexel::ServerAnswer answer;
    ASSERT_TRUE(answer.Parse(huge));
    EXPECT_EQ(answer.NameForm(u"nick", false).Length(), 8u << 20);
    EXPECT_EQ(answer.Plain(u"nick", false).Length(), 1024u);
}

TEST(ServerAnswerTest, SplitsTheServerListOnTheRawText)
{
    auto entries = Vexel::ServerListEntries(R"({"a":1,"list":[{"n":"x,y"},{"n":"b"} ,{"n":"c"}],"z":[1]})");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], R"({"n":"x,y"})");
    EXPECT_EQ(entries[1], R"({"n":"b"} )");
    EXPECT_EQ(entries[2], R"({"n":"c"})");
    // Whitespace between the objects (json.dumps writes ", {"; pretty printers a line end).
    struct Case {
        const char* mReply;
        std::vector<std::string_view> mEntries;
    } cases[] = {
        {"{\"list\":[{\"n\":\"a\"}, {\"n\":\"b\"},\r\n\t {\"n\":\"c\"}]}", {R"({"n":"a"})", R"({"n":"b"})", R"({"n":"c"})"}},
        {R"({"list":[ {"n":"a, {b"} ,  {"n":"c"} ]})", {R"( {"n":"a)", R"({b"} )", R"({"n":"c"} )"}},
        {R"({"list":[{"n":"a"},"x",{"n":"b"}]})", {R"({"n":"a"},"x")", R"({"n":"b"})"}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Vexel::ServerListEntries(test.mReply), test.mEntries) << test.mReply;
    EXPECT_TRUE(Vexel::ServerListEntries("] [{}]").empty());
    EXPECT_TRUE(Vexel::ServerListEntries("[{}").empty());
    EXPECT_EQ(Vexel::FirstInnerObject(R"({"s":"ok","x":{"im":"u"}})"), R"({"im":"u"})");
    EXPECT_EQ(Vexel::FirstInnerObject(R"(}{"a":1})"), "");
    EXPECT_EQ(Vexel::FirstInnerObject("{"), "");
}

class ServerInfoTest : public DutiesTest {
protected:
    void SetUp() override
    {
        DutiesTest::SetUp();
        mState.mInfoServer[0] = WideString(mServer.Url("/info?key={skey}&sign={sign}"));
        mState.mInfoServer[1] = u"skey";
        mState.mInfoServer[2] = u"sid";
        mState.mInfoServer[3] = u"status";
        mState.mInfoServer[4] = u"ok";
        mState.mInfoServer[5] = u"user={skey}&secret-part";
        mState.mUserNameKey = u"nick";
        mState.mLogoffKey = u"logoff";
        mState.mServerNameKey = u"sname";
        mState.mListNameKey = u"name";
        mState.mListURLKey = u"url";
        mState.mImURLKey = u"im";
        for (int id : {1012, 1013, 1014, 1015}) {
            Vexel::TitleBarItem item;
            item.mId = id;
            item.mShowMask = Vexel::_SHOW_NEVER;
            mMainWindow.AddTitleBarItem(item, true);
        }
        Vexel::FrameWindow* servers = MakeFrame(Vexel::_FRAME_SERVER);
        Vexel::FrameLabel label;
        servers->mLabels.Append(label);
        servers->mComboBoxes.Append(Vexel::FrameComboBox{});
        std::string cookies = "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tcookie-value-1\n"
                              "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\ttok\tcookie-value-2\n";
        mDir.Write("data/vexel/game/browser/cookies.txt", cookies);
    }

    // Requests for the page and polls until the answer was read.
    void RequestAndRead(const char16_t* pageURL)
    {
        int done = TraceCount("[MC] Server data done");
        Vexel::RequestServerInfo(mContext, pageURL);
        ASSERT_TRUE(WaitUntil([&] {
            TakeMessages();
            Vexel::PollServerInfo(mContext);
            return TraceCount("[MC] Server data done") > done;
        }));
    }

    // The cookie store's answer rides on a posted message.
    void TakeMessages()
    {
        Vexel::WindowMessage message;
        while (mWindows.PeekMessage(message))
            mWindows.Dispatch(message);
    }

    std::string ItemLabel(int id) const { return Narrow(mMainWindow.FindTitleBarItem(id)->mLabel.View()); }
    const Vexel::FrameComboBox& ServerList() const { return mState.mFrames[Vexel::_FRAME_SERVER]->mComboBoxes[0]; }
    Vexel::ServerInfo& Info() { return mCore.mServerInfo; }

    HttpTestServer mServer;
};

TEST_F(ServerInfoTest, SignedRequestCarriesKeySignatureAndCookies)
{
    mServer.Serve("/info", Answer("{}"));
    struct Case {
        const char16_t* mPage;
        const char* mKey;
    } cases[] = {
        {u"http://g.test/game?skey=Ab_12", "SAb_12"},
        {u"http://g.test/game?skey=Sxyz", "Sxyz"},
        {u"http://g.test/game?sid=77", "S77"},
        {u"http://g.test/game", "S"},
    };
    for (const Case& c : cases) {
        mServer.ClearRequests();
        mLog.Clear();
        RequestAndRead(c.mPage);
        auto requests = mServer.Requests("/info");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].mTarget, std::string("/info?key=") + c.mKey + "&sign="
                                           + Md5Hex(std::string("user=") + c.mKey + "&secret-part"));
        EXPECT_EQ(requests[0].Header("cookie"), "sid=cookie-value-1; tok=cookie-value-2");
        EXPECT_EQ(TraceCount("[MC] Start download server info from"), 1);
        EXPECT_EQ(TraceCount("[MC] Read cookies for"), 1);
        // Neither the shared secret nor a cookie value reaches the log.
        for (const std::string& line : mLog.Trace()) {
            EXPECT_EQ(line.find("secret-part"), std::string::npos) << line;
            EXPECT_EQ(line.find("cookie-value"), std::string::npos) << line;
        }
    }
    // The browser's cookie store, when the window system has one, answers instead of the file:
    // session cookies included, asked for the root of the template's host.
    Vexel::Array<Vexel::PageCookie> session;
    session.Append(Vexel::PageCookie{u"vexel_session", u"live-1"});
    mWindows.SetPageCookies(u"http://127.0.0.1/", session);
    mServer.ClearRequests();
    RequestAndRead(u"http://g.test/game?skey=1");
    ASSERT_EQ(mServer.Requests("/info").size(), 1u);
    EXPECT_EQ(mServer.Requests("/info")[0].Header("cookie"), "vexel_session=live-1");
    // A cookie answer that comes after a newer request starts nothing of its own.
    mServer.ClearRequests();
    Vexel::RequestServerInfo(mContext, u"http://g.test/game?skey=2");
    RequestAndRead(u"http://g.test/game?skey=3");
    ASSERT_EQ(mServer.Requests("/info").size(), 1u);
    EXPECT_NE(mServer.Requests("/info")[0].mTarget.find("key=S3"), std::string::npos);

    // The signature is standard MD5 in the usual byte order.
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // Without "{sign}" in the template nothing is replaced, and an unsigned request keeps the key.
    mState.mInfoServer[0] = u"http://h.test/i?k={skey}";
    EXPECT_EQ(Narrow(Vexel::ServerInfoRequestURL(mState, u"http://g/?skey=Ab_12").View()), "http://h.test/i?k=SAb_12");
    mState.mInfoServer[5].Clear();
    EXPECT_EQ(Narrow(Vexel::ServerInfoRequestURL(mState, u"http://g/?skey=Ab_12").View()), "http://h.test/i?k=Ab_12");
}

TEST_F(ServerInfoTest, FullAnswerFillsTitleBarAndServerWindow)
{
    mServer.Serve("/info", Answer(R"({"status":"ok","data":{"nick":"\u73a9\u5bb6","sname":"Old",)"
                                          R"("logoff":"http://g.test/off","im":"http://g.test/im"},"servers":[)"
                                          R"({"name":"One","url":"http://g.test/game?skey=AAA"},)"
                                          R"({"name":"\u4e8c\u533a","url":"http://g.test/game?skey=Ab_12"},)"
                                          R"({"name":"","url":"http://g.test/game?skey=BBB"}]})"));
    RequestAndRead(u"http://g.test/game?skey=Ab_12");
    EXPECT_EQ(Narrow(Info().mUserName.View()), "玩家");
    EXPECT_EQ(Narrow(Info().mServerName.View()), "二区");
    EXPECT_EQ(Narrow(Info().mLogoffURL.View()), "http://g.test/off");
    ASSERT_EQ(Info().mServerNames.Length(), 2u);
    EXPECT_EQ(Narrow(Info().mServerURLs[0].View()), "http://g.test/game?skey=AAA");
    EXPECT_EQ(ItemLabel(1015), "玩家");
    EXPECT_EQ(ItemLabel(1013), "二区");
    EXPECT_EQ(mMainWindow.FindTitleBarItem(1014)->mShowMask, Vexel::_SHOW_ALWAYS);
    EXPECT_EQ(Narrow(mMainWindow.FindTitleBarItem(1012)->mURL.View()), "http://g.test/im");
    EXPECT_EQ(Narrow(mState.mFrames[Vexel::_FRAME_SERVER]->FindLabel(0)->mText.View()), "二区");
    ASSERT_EQ(ServerList().mItems.Length(), 2u);
    EXPECT_EQ(Narrow(ServerList().mItems[1].View()), "二区");
    EXPECT_EQ(ServerList().mSelection, 1);

    // A later answer keeps the list; the page's key picks the server from it.
    mLog.Clear();
    RequestAndRead(u"http://g.test/game?skey=AAA");
    EXPECT_EQ(Info().mServerNames.Length(), 2u);
    EXPECT_EQ(Narrow(Info().mServerName.View()), "One");
    EXPECT_EQ(ServerList().mSelection, 0);
}

TEST_F(ServerInfoTest, CurrentServerMissingFromTheListIsAppended)
{
    mState.mImFlagKey = u"imflag";
    mServer.Serve("/info", Answer(R"({"status":"ok","imflag":"0","nick":"p","sname":"Seven",)"
                                          R"("list":[{"name":"One","url":"http://g.test/game?skey=AAA"}]})"));
    RequestAndRead(u"http://g.test/game?skey=Ab_12");
    ASSERT_EQ(Info().mServerNames.Length(), 2u);
    EXPECT_EQ(Narrow(Info().mServerNames[1].View()), "Seven");
    EXPECT_EQ(Narrow(Info().mServerURLs[1].View()), "http://g.test/game?skey=Ab_12");
    EXPECT_EQ(ServerList().mSelection, 1);
    EXPECT_EQ(ItemLabel(1015), "p");
}

TEST_F(ServerInfoTest, BadAnswersChangeNothingAndThePluginDownloadStillStarts)
{
    std::string longEntry = R"({"name":"Long","url":"http://g.test/game?skey=L)" + std::string(1200, 'x') + "\"}";
    const std::string replies[] = {"", "{", R"({"status":"fail","nick":"p"})", "<html>error</html>",
                                   std::string(100000, '{'), R"({"status":"ok","nick":"p","list":[)" + longEntry + "]}"};
    mState.mPluginURL = WideString(mServer.Url("/setup"));
    mServer.Serve("/setup", Answer("installer"));
    int round = 0;
    for (const std::string& reply : replies) {
        SCOPED_TRACE(round);
        mServer.Serve("/info", Answer(reply));
        mLog.Clear();
        RequestAndRead(u"http://g.test/game?skey=Ab_12");
        EXPECT_EQ(TraceCount("[MC] Start download plugin from"), 1);
        EXPECT_EQ(Info().mServerNames.Length(), 0u);
        EXPECT_EQ(ServerList().mItems.Length(), 0u);
        round++;
    }
    EXPECT_EQ(TraceCount("[MC] Server list entry of 1"), 1);
    EXPECT_EQ(Narrow(Info().mUserName.View()), "p");

    // The installer lands as a program in the working directory; once there it is not fetched again.
    ASSERT_TRUE(WaitUntil([&] {
        Vexel::PollServerInfo(mContext);
        return TraceCount("[MC] Save file to vexelsetup.exe, 1") == 1;
    }));
    EXPECT_EQ(ReadFileBytes(Work() + "/vexelsetup.exe"), "installer");
    struct stat status;
    ASSERT_EQ(::stat((Work() + "/vexelsetup.exe").c_str(), &status), 0);
    EXPECT_NE(status.st_mode & S_IXUSR, 0u);
    mServer.Serve("/info", Answer("{}"));
    RequestAndRead(u"http://g.test/game?skey=Ab_12");
    EXPECT_EQ(TraceCount("[MC] Plugin file exists vexelsetup.exe"), 1);
}

TEST_F(ServerInfoTest, AnAnswerOverTheSizeLimitIsRefusedNotCollected)
{
    mState.mPluginURL = WideString(mServer.Url("/setup"));
    mServer.Serve("/setup", Answer("installer"));
    // Padding inside the object keeps each answer valid JSON of the given size.
    auto answerOf = [](std::size_t size) {
        std::string head = R"({"status":"ok","nick":"p")";
        return head + std::string(size - head.size() - 1, ' ') + "}";
    };
    struct Case {
        std::size_t mSize;
        bool mRead;
    } cases[] = {{Vexel::_MAX_SERVER_ANSWER, true}, {Vexel::_MAX_SERVER_ANSWER + 1, false}, {64u << 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mSize);
        Info() = Vexel::ServerInfo();
        mServer.Serve("/info", Answer(answerOf(c.mSize)));
        mLog.Clear();
        RequestAndRead(u"http://g.test/game?skey=Ab_12");
        EXPECT_EQ(Narrow(Info().mUserName.View()), c.mRead ? "p" : "");
        EXPECT_EQ(TraceCount("[MC] Server data: "), c.mRead ? 1 : 0);
        // The refusal names the address, without the session's key and signature.
        EXPECT_EQ(TraceCount("[MC] Server data from " + mServer.Url("/info") + "?key=…&sign=… refused: more than 1048576 bytes"),
                  c.mRead ? 0 : 1)
            << ::testing::PrintToString(mLog.Trace());
        EXPECT_EQ(TraceCount("[MC] Start download plugin from"), 1);
    }
}

TEST_F(ServerInfoTest, ShortAnswerTakesTheImAddressOnly)
{
    mState.mUserNameKey.Clear();
    mServer.Serve("/info", Answer(R"({"status":"ok","nick":"p","x":{"im":"http://g.test/im"},"y":{"im":"z"}})"));
    RequestAndRead(u"http://g.test/game?skey=1");
    EXPECT_EQ(Narrow(mMainWindow.FindTitleBarItem(1012)->mURL.View()), "http://g.test/im");
    EXPECT_EQ(Info().mUserName.Length(), 0u);
    EXPECT_EQ(mMainWindow.FindTitleBarItem(1015)->mShowMask, Vexel::_SHOW_NEVER);

    mServer.Serve("/info", Answer(R"({"status":"no","x":{"im":"http://g.test/other"}})"));
    RequestAndRead(u"http://g.test/game?skey=1");
    EXPECT_EQ(Narrow(Info().mStatus.View()), "no");
    EXPECT_EQ(Narrow(mMainWindow.FindTitleBarItem(1012)->mURL.View()), "http://g.test/im");
}

TEST_F(ServerInfoTest, StalledRequestNeverCompletes)
{
    HttpReply stall = Answer("{}");
    stall.mStallMs = 60000;
    mServer.Serve("/info", stall);
    Vexel::RequestServerInfo(mContext, u"http://g.test/game?skey=1");
    ASSERT_TRUE(mServer.WaitForRequests("/info", 1));
    for (int i = 0; i < 10; i++) {
        mNow += 1000;
        Vexel::PollServerInfo(mContext);
    }
    EXPECT_EQ(TraceCount("[MC] Server data done"), 0);
    EXPECT_NE(Vexel::SharedDownloadSlot().mDownload, nullptr);
    mServer.Stop();
}

} // namespace
} // namespace VexelTest
