// Page windows of the in-memory window system: loads, their events, the kept "param" elements.
#include "support/test_support.h"
#include "ui/window_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vexel;
using namespace VexelTest;

namespace {

Array<PageParam> Params(std::initializer_list<std::pair<const char16_t*, const char16_t*>> pairs)
{
    Array<PageParam> params;
    for (const auto& [name, value] : pairs)
        params.Append(PageParam{name, value});
    return params;
}

std::vector<std::pair<std::string, std::string>> PairsOf(const Array<PageParam>& params)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const PageParam& pair : params)
        pairs.emplace_back(Narrow(pair.mName.View()), Narrow(pair.mValue.View()));
    return pairs;
}

// What the page looked like to the core when each event arrived.
struct Seen {
    _dword mMessage;
    std::string mURL;
    PageReadyState mReadyState;
    size_t mParams;
};

class PageWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPage = mWindows.CreateWindow(Desc(WindowKind::_PAGE, &mProcedure));
        mProcedure.mHandler = [this](const WindowMessage& message, std::intptr_t&) {
            Array<PageParam> params;
            mWindows.GetPageParams(message.mWindow, params);
            mSeen.push_back(Seen{message.mMessage, Narrow(mWindows.PageURL(message.mWindow).View()),
                                 mWindows.ReadyState(message.mWindow), params.Length()});
            return true;
        };
    }

    HeadlessWindowSystem mWindows;
    RecordingProcedure mProcedure;
    WindowHandle mPage = 0;
    std::vector<Seen> mSeen;
};

TEST_F(PageWindowTest, NavigateDeliversNothingByItself)
{
    EXPECT_TRUE(mWindows.Navigate(mPage, u"http://127.0.0.1/login"));
    EXPECT_FALSE(mWindows.Navigate(mPage, u""));
    EXPECT_TRUE(mWindows.Reload(mPage));
    EXPECT_TRUE(mWindows.StopLoading(mPage));
    EXPECT_EQ(Pump(mWindows), 0);
    EXPECT_TRUE(mProcedure.mSeen.empty());
    ASSERT_EQ(mWindows.Navigations(mPage).size(), 1u);
    EXPECT_EQ(mWindows.Navigations(mPage)[0], String(u"http://127.0.0.1/login"));
    EXPECT_EQ(mWindows.ReloadCount(mPage), 1u);
    EXPECT_EQ(mWindows.StopCount(mPage), 1u);
    EXPECT_EQ(mWindows.PageURL(mPage), String()) << "nothing loaded yet";

    WindowHandle frame = mWindows.CreateWindow(Desc(WindowKind::_FRAME, _null));
    EXPECT_FALSE(mWindows.Navigate(frame, u"http://127.0.0.1/")) << "not a page window";
    EXPECT_FALSE(mWindows.LoadPage(frame, u"http://127.0.0.1/", {}));
}

TEST_F(PageWindowTest, EventsArriveInOrderWithThePageStateOfTheirMoment)
{
    ASSERT_TRUE(mWindows.LoadPage(mPage, u"http://127.0.0.1/login", Params({{u"libmd5", u"abc"}})));
    EXPECT_TRUE(mSeen.empty()) << "events wait for the loop step";
    EXPECT_EQ(Pump(mWindows), 4);

    ASSERT_EQ(mSeen.size(), 4u);
    EXPECT_EQ(mSeen[0].mMessage, _MSG_PAGE_STARTED);
    EXPECT_EQ(mSeen[0].mURL, "");
    EXPECT_EQ(mSeen[0].mReadyState, PageReadyState::_LOADING);
    EXPECT_EQ(mSeen[1].mMessage, _MSG_PAGE_COMMITTED);
    EXPECT_EQ(mSeen[1].mURL, "http://127.0.0.1/login");
    EXPECT_EQ(mSeen[2].mMessage, _MSG_PAGE_DOCUMENT_START);
    EXPECT_EQ(mSeen[2].mParams, 0u);
    EXPECT_EQ(mSeen[3].mMessage, _MSG_PAGE_FINISHED);
    EXPECT_EQ(mSeen[3].mReadyState, PageReadyState::_COMPLETE);
    EXPECT_EQ(mSeen[3].mParams, 1u);

    // The next page replaces the document: its params are gone at once, the URL at commit.
    mSeen.clear();
    mWindows.StartPageLoad(mPage, u"http://127.0.0.1/game");
    mWindows.CommitPageLoad(mPage);
    mWindows.FailPageLoad(mPage);
    Pump(mWindows);
    ASSERT_EQ(mSeen.size(), 3u);
    EXPECT_EQ(mSeen[0].mURL, "http://127.0.0.1/login");
    EXPECT_EQ(mSeen[0].mParams, 1u);
    EXPECT_EQ(mSeen[1].mURL, "http://127.0.0.1/game");
    EXPECT_EQ(mSeen[1].mParams, 0u);
    EXPECT_EQ(mSeen[2].mMessage, _MSG_PAGE_FAILED);
    EXPECT_EQ(mSeen[2].mReadyState, PageReadyState::_COMPLETE);
}

TEST_F(PageWindowTest, AFailedStartKeepsThePreviousPage)
{
    mWindows.LoadPage(mPage, u"http://127.0.0.1/a", Params({{u"k", u"v"}}));
    mWindows.StartPageLoad(mPage, u"http://127.0.0.1/unreachable");
    mWindows.FailPageLoad(mPage);
    Pump(mWindows);
    EXPECT_EQ(mWindows.PageURL(mPage), String(u"http://127.0.0.1/a"));
    Array<PageParam> params;
    ASSERT_TRUE(mWindows.GetPageParams(mPage, params));
    EXPECT_EQ(params.Length(), 1u);
}

TEST_F(PageWindowTest, ParamsAreKeptInDocumentOrderAndAppended)
{
    mWindows.LoadPage(mPage, u"http://127.0.0.1/game",
                      Params({{u"libmd5", u" x "}, {u"", u"no name"}, {u"\tliburl", u"y"}, {u"libmd5", u"z"}}));
    Pump(mWindows);
    Array<PageParam> params;
    params.Append(PageParam{u"already", u"there"});
    ASSERT_TRUE(mWindows.GetPageParams(mPage, params));
    EXPECT_EQ(PairsOf(params), (std::vector<std::pair<std::string, std::string>>{
                                   {"already", "there"}, {"libmd5", "x"}, {"liburl", "y"}, {"libmd5", "z"}}));
}

TEST_F(PageWindowTest, FeaturesGoOffAndStayOff)
{
    EXPECT_EQ(mWindows.PageFeatures(mPage), _PAGE_ALL_FEATURES);
    _dword off = 0;
    for (char16_t letter : std::u16string(u"samcx"))
        off |= PageFeatureFromLetter(letter);
    EXPECT_EQ(off, _PAGE_ALL_FEATURES) << "x names nothing";
    EXPECT_TRUE(mWindows.DisablePageFeatures(mPage, PageFeatureFromLetter(u'm')));
    EXPECT_TRUE(mWindows.DisablePageFeatures(mPage, PageFeatureFromLetter(u'x')));
    EXPECT_EQ(mWindows.PageFeatures(mPage), _PAGE_ALL_FEATURES & ~_PAGE_DIALOGS);
    EXPECT_TRUE(mWindows.DisablePageFeatures(mPage, _PAGE_SCROLL_BARS | _PAGE_CONTEXT_MENU));
    EXPECT_EQ(mWindows.PageFeatures(mPage), _PAGE_PLUGINS);
}

// The limits a hostile page runs into.
TEST(PageParamsTest, NamesAndValuesAreTrimmedCutAndBounded)
{
    PageParams params;
    EXPECT_FALSE(params.Add(u" \t ", u"v")) << "no name";
    EXPECT_TRUE(params.Add(u" a\t", u"\t b c "));
    EXPECT_EQ(params.Pairs()[0].mName, String(u"a"));
    EXPECT_EQ(params.Pairs()[0].mValue, String(u"b c"));

    // Counted as in the page's text: name, line end, value, line end.
    // The room left after ("a", "b c") for a one-letter name.
    std::u16string value(PageParams::_MAX_TEXT - 6 - 3, u'v');
    std::u16string tooLong = value + u"v";
    EXPECT_FALSE(params.Add(u"n", tooLong.c_str())) << "a pair that does not fit is dropped whole";
    EXPECT_TRUE(params.Add(u"n", value.c_str()));
    EXPECT_FALSE(params.Add(u"m", u""));
    EXPECT_EQ(params.Pairs().Length(), 2u);

    params.Clear();
    std::u16string huge(PageParams::_MAX_TEXT + 100, u'x');
    EXPECT_FALSE(params.Add(u"big", huge.c_str())) << "a value longer than the whole bound";
    EXPECT_TRUE(params.Add(u"small", u"1")) << "Clear gave the room back";
}

} // namespace
