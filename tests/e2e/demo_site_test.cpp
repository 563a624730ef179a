// The demo operator site on its own: what the launcher and a player's browser get from it.
#include "e2e/demo_site_run.h"
#include "e2e/e2e_paths.h"
#include "support/test_support.h"

#include "common/digest.h"

#include <gtest/gtest.h>

#include <regex>

namespace VexelTest {
namespace {

std::string Md5Hex(const std::string& text)
{
    Vexel::String hex = Vexel::MD5Text(Vexel::MD5(text.data(), text.size()));
    return Narrow(std::u16string_view(hex.Text(), hex.Length()));
}

std::string DigestTextOf(const std::string& bytes)
{
    std::u16string text = Vexel::DigestText(Vexel::ResourceDigest(bytes.data(), bytes.size())).Text();
    return Narrow(text);
}

// The game page writes its "param" elements by script after it loaded, from these attributes.
std::string ParamValue(const std::string& page, const std::string& name)
{
    std::smatch match;
    std::regex pattern("data-" + name + "=\"([^\"]*)\"");
    return std::regex_search(page, match, pattern) ? match[1].str() : "<missing>";
}

// Each test gets its own directory and site process. Members are destroyed in reverse order, so
// mSite stops its process before mDir goes; keep mDir declared first.
class DemoSiteTest : public ::testing::Test {
protected:
    void StartSite(SiteOptions options = {})
    {
        // Without a data directory from the test, the site gets <temp>/data. Files a test wrote
        // there beforehand stay, as create_directories accepts an existing directory.
        if (options.mData.empty()) {
            options.mData = mDir.Path().string() + "/data";
            std::filesystem::create_directories(options.mData);
        }
        ASSERT_TRUE(mSite.Start(mDir.Path().string(), options)) << ReadFileBytes(mDir / "demo-site.err");
    }

    // Logs in and gives the login key of the game page it leads to.
    std::string LogIn(const std::string& server = "1")
    {
        HttpAnswer answer = HttpGet(mSite.Port(), "/login?user=tester&password=demo&server=" + server);
        EXPECT_EQ(answer.mStatus, 302);
        std::string prefix = mSite.Url("/game/play.html?skey=");
        EXPECT_EQ(answer.mLocation.rfind(prefix, 0), 0u) << answer.mLocation;
        // Cuts the cookie's attributes off at the first semicolon, leaving the name=value pair
        // that a browser would send back.
        mCookie = answer.mSetCookie.substr(0, answer.mSetCookie.find(';'));
        return answer.mLocation.substr(prefix.size());
    }

    std::string SignedInfoTarget(const std::string& key, const std::string& secret = "")
    {
        // The signature is the MD5 of fixed text, the key, "1,2,3" and the secret, joined without
        // separators. The key in the query and the key in the hash must be the same, including its
        // leading S.
        return "/serverinfo.json?skey=" + key + "&sign=" + Md5Hex("1001vexeldemo" + key + "1,2,3" + secret);
    }

    TempDir mDir;
    DemoSiteRun mSite;
    std::string mCookie;
    // 300000 + 24 = 300024 bytes, the total that the range test expects. The different ending
    // shows whether the tail of the file was served.
    const std::string mLoaderBytes = std::string(300000, 'L') + "end of the sample loader";
};

TEST_F(DemoSiteTest, LoginLeadsToAGamePageCarryingTheLoaderAndItsParameters)
{
    mDir.Write("data/loader/vexel3d.lod", mLoaderBytes);
    StartSite();

    HttpAnswer refused = HttpGet(mSite.Port(), "/login?user=tester&password=wrong");
    EXPECT_EQ(refused.mStatus, 302);
    EXPECT_EQ(refused.mLocation, mSite.Url("/login.html?error=1"));
    EXPECT_EQ(refused.mSetCookie, "");

    std::string key = LogIn("2");
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{16}_2"))) << key;
    EXPECT_EQ(mCookie, "vexel_session=" + key.substr(0, 16));

    HttpAnswer game = HttpGet(mSite.Port(), "/game/play.html?skey=" + key);
    ASSERT_EQ(game.mStatus, 200);
    EXPECT_EQ(ParamValue(game.mBody, "libmd5"), DigestTextOf(mLoaderBytes));
    EXPECT_EQ(ParamValue(game.mBody, "liburl"), mSite.Url("/loader/vexel3d.lod"));
    EXPECT_EQ(ParamValue(game.mBody, "size"), "64");
    EXPECT_EQ(ParamValue(game.mBody, "param1"), "sky=0x402050");
    EXPECT_EQ(ParamValue(game.mBody, "param3"), "player=tester");
    EXPECT_EQ(ParamValue(game.mBody, "param4"), "server=2");
    EXPECT_EQ(game.mBody.find("<param"), std::string::npos) << "no params until the page's script writes them";
    // An advertiser's frame of another origin, which tries to pick the loader itself.
    EXPECT_NE(game.mBody.find("src=\"http://127.0.0.2:" + std::to_string(mSite.Port()) + "/ad.html\""), std::string::npos);

    // A login key the site never gave out, or of a server it does not have, goes back to the login.
    for (const std::string& stranger : std::vector<std::string>{"0123456789abcdef_1", key.substr(0, 17) + "9", "nonsense"}) {
        HttpAnswer expired = HttpGet(mSite.Port(), "/game/play.html?skey=" + stranger);
        EXPECT_EQ(expired.mStatus, 302) << stranger;
        EXPECT_EQ(expired.mLocation, mSite.Url("/login.html?expired=1")) << stranger;
    }

    // The login page shows the demo password the site was given, and the pages' own addresses.
    HttpAnswer login = HttpGet(mSite.Port(), "/login.html");
    EXPECT_NE(login.mBody.find("value=\"demo\""), std::string::npos);
    EXPECT_EQ(login.mBody.find("{{"), std::string::npos);
}

TEST_F(DemoSiteTest, ServerInformationAnswersOnlyASignedRequestOfAKnownLogin)
{
    mDir.Write("secret", "0123456789abcdef0123456789abcdef\n");
    SiteOptions options;
    options.mSignSecretFile = mDir / "secret";
    StartSite(options);
    std::string key = "S" + LogIn("2");
    const std::string secret = "0123456789abcdef0123456789abcdef";

    struct Case {
        const char* mWhat;
        std::string mTarget;
        std::vector<std::string> mHeaders;
        int mStatus;
        std::string mErrno;
    };
    std::vector<Case> cases = {
        {"signed, with the login's cookie", SignedInfoTarget(key, secret), {"Cookie: a=b; " + mCookie}, 200, "0"},
        {"signed, without a cookie", SignedInfoTarget(key, secret), {}, 200, "3"},
        {"without the secret", SignedInfoTarget(key), {}, 403, "403"},
        {"without a signature", "/serverinfo.json?skey=" + key, {}, 403, "403"},
        {"signature of another key", "/serverinfo.json?skey=" + key + "&sign=" + Md5Hex("1001vexeldemo" + key + "0" + "1,2,3" + secret), {}, 403, "403"},
        {"cookie of another login", SignedInfoTarget(key, secret), {"Cookie: vexel_session=0000000000000000"}, 200, "3"},
        {"key without a login", SignedInfoTarget("S0000000000000000_1", secret), {}, 200, "2"},
    };
    for (const Case& c : cases) {
        HttpAnswer answer = HttpGet(mSite.Port(), c.mTarget, c.mHeaders);
        EXPECT_EQ(answer.mStatus, c.mStatus) << c.mWhat;
        EXPECT_NE(answer.mBody.find("\"errno\":\"" + c.mErrno + "\""), std::string::npos) << c.mWhat << ": " << answer.mBody;
    }

    // The launcher reads names from the raw text (only \u escapes decoded) and splits the server
    // list at ",{" between the first "[" and the first "]": the answer is written for that.
    std::string body = HttpGet(mSite.Port(), SignedInfoTarget(key, secret), {"Cookie: " + mCookie}).mBody;
    std::string token = key.substr(1, 16);
    EXPECT_NE(body.find("\"user_name\":\"tester\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"server_name\":\"\\u53cc\\u7ebf\\u4e8c\\u670d\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"logout_url\":\"" + mSite.Url("/logout?skey=" + token + "_2") + "\""), std::string::npos);
    EXPECT_NE(body.find("\"gsurl\":\"" + mSite.Url("/im.html?skey=" + token + "_2") + "\""), std::string::npos);
    std::string list = body.substr(body.find('[') + 1, body.find(']') - body.find('[') - 1);
    EXPECT_EQ(list, "{\"server_name\":\"\\u53cc\\u7ebf\\u4e00\\u670d\",\"server_url\":\"" +
                        mSite.Url("/game/play.html?skey=" + token + "_1") +
                        "\"},{\"server_name\":\"\\u53cc\\u7ebf\\u4e8c\\u670d\",\"server_url\":\"" +
                        mSite.Url("/game/play.html?skey=" + token + "_2") + "\"}");
    EXPECT_EQ(body.find_first_of("\x80\xff"), std::string::npos) << "names are \\u escapes";

    std::vector<std::string> records = mSite.Records();
    EXPECT_NE(std::find(records.begin(), records.end(), "serverinfo skey=" + key + " sign=ok cookie=matched servers=2"), records.end());
    EXPECT_NE(std::find(records.begin(), records.end(), "serverinfo skey=" + key + " sign=ok cookie=absent"), records.end());
    EXPECT_NE(std::find(records.begin(), records.end(), "serverinfo skey=" + key + " sign=ok cookie=wrong"), records.end());
    EXPECT_NE(std::find(records.begin(), records.end(), "serverinfo skey=" + key + " sign=bad"), records.end());

    // Logging off ends the login: the same signed request then finds no login.
    EXPECT_EQ(HttpGet(mSite.Port(), "/logout?skey=" + key).mLocation, mSite.Url("/login.html"));
    EXPECT_NE(HttpGet(mSite.Port(), SignedInfoTarget(key, secret), {"Cookie: " + mCookie}).mBody.find("\"errno\":\"2\""),
              std::string::npos);
}

TEST_F(DemoSiteTest, ServesFilesInRangesTheUpdateAndItsDigestAndRecordsChannelReports)
{
    mDir.Write("data/loader/vexel3d.lod", mLoaderBytes);
    mDir.Write("data/loader/revoked/vexel3d.lod", "revoked");
    std::string program = mDir.Write("newer-launcher", std::string(70000, 'P') + "newer");
    SiteOptions options;
    options.mLauncher = program;
    StartSite(options);

    HttpAnswer whole = HttpGet(mSite.Port(), "/loader/vexel3d.lod");
    EXPECT_EQ(whole.mStatus, 200);
    EXPECT_EQ(whole.mBody, mLoaderBytes);
    HttpAnswer part = HttpGet(mSite.Port(), "/loader/vexel3d.lod", {"Range: bytes=299990-"});
    EXPECT_EQ(part.mStatus, 206);
    EXPECT_EQ(part.mBody, mLoaderBytes.substr(299990));
    EXPECT_EQ(part.mContentRange, "bytes 299990-300023/300024");

    HttpAnswer digest = HttpGet(mSite.Port(), "/mc/vexel-launcher.md5");
    EXPECT_EQ(digest.mBody, DigestTextOf(ReadFileBytes(program)));
    EXPECT_EQ(digest.mBody.size(), 32u) << "exactly the digits, no line end";
    EXPECT_EQ(HttpGet(mSite.Port(), "/mc/vexel-launcher").mBody, ReadFileBytes(program));

    // With a revoked loader in the data, a third server runs it.
    std::string key = "S" + LogIn();
    std::string info = HttpGet(mSite.Port(), SignedInfoTarget(key), {"Cookie: " + mCookie}).mBody;
    EXPECT_NE(info.find("skey=" + key.substr(1, 16) + "_3"), std::string::npos) << info;
    HttpAnswer third = HttpGet(mSite.Port(), "/game/play.html?skey=" + key.substr(1, 16) + "_3");
    EXPECT_EQ(ParamValue(third.mBody, "liburl"), mSite.Url("/loader/revoked/vexel3d.lod"));
    EXPECT_EQ(ParamValue(third.mBody, "libmd5"), DigestTextOf("revoked"));

    // The revocation list is the signed file of the data, as it stands; without one there is none.
    EXPECT_EQ(HttpGet(mSite.Port(), "/loader/revoked.lst").mStatus, 404);
    mDir.Write("data/loader/revoked.lst", std::string("list\0bytes", 10));
    HttpAnswer list = HttpGet(mSite.Port(), "/loader/revoked.lst");
    EXPECT_EQ(list.mStatus, 200);
    EXPECT_EQ(list.mBody, std::string("list\0bytes", 10));

    EXPECT_EQ(HttpGet(mSite.Port(), "/channel.html?eno=Game&mac=00:11:22:33:44:55").mStatus, 200);
    std::vector<std::string> records = mSite.Records();
    EXPECT_NE(std::find(records.begin(), records.end(), "channel eno=Game mac=00:11:22:33:44:55"), records.end());

    // Nothing outside the two directories is reachable.
    for (std::string target : {"/../secret", "/%2e%2e/%2e%2e/etc/passwd", "/loader/../../newer-launcher", "/nothing.html"})
        EXPECT_EQ(HttpGet(mSite.Port(), target).mStatus, 404) << target;
}

TEST_F(DemoSiteTest, RefusesBadSettingsNamingTheFault)
{
    // A port another site listens on is not shared with it.
    StartSite();
    std::string taken = std::to_string(mSite.Port());
    struct Case {
        std::vector<std::string> mArguments;
        std::string mMessage;
    };
    std::vector<Case> cases = {
        {{"--port", taken}, "cannot listen on 127.0.0.1:" + taken + " (is it in use?)"},
        {{"--port", "70000"}, "--port takes a number from 0 to 65535, not '70000'"},
        {{"--root", mDir / "nowhere"}, (mDir / "nowhere") + ": not a demo site (no login.html)"},
        {{"--data", mDir / "nowhere"}, (mDir / "nowhere") + ": no such directory"},
        {{"--frobnicate", "1"}, "unknown option '--frobnicate'"},
        {{"--port"}, "unknown or incomplete option '--port'"},
    };
    for (const Case& c : cases) {
        ChildProcess tool;
        std::vector<std::string> command = {_DEMO_SITE};
        command.insert(command.end(), c.mArguments.begin(), c.mArguments.end());
        ASSERT_TRUE(tool.Start(command, mDir.Path().string(), {}, mDir / "out", mDir / "err"));
        ASSERT_TRUE(tool.WaitForExit());
        EXPECT_EQ(tool.ExitCode(), 1) << c.mMessage;
        EXPECT_NE(tool.Errors().find("vexel-demo-site: " + c.mMessage), std::string::npos) << tool.Errors();
        std::filesystem::remove(mDir / "err");
    }
}

// Without options the site offers what the build made: the signed sample loader and the build's
// launcher for self-update.
TEST_F(DemoSiteTest, WithoutOptionsItServesTheBuildsLoaderAndLauncher)
{
    ASSERT_TRUE(mSite.Start(mDir.Path().string(), SiteOptions{})) << ReadFileBytes(mDir / "demo-site.err");
    EXPECT_EQ(HttpGet(mSite.Port(), "/loader/vexel3d.lod").mBody,
              ReadFileBytes(_DEMO_SITE_DATA + "/loader/vexel3d.lod"));
    HttpAnswer digest = HttpGet(mSite.Port(), "/mc/vexel-launcher.md5");
    EXPECT_EQ(digest.mStatus, 200);
    EXPECT_EQ(digest.mBody, DigestTextOf(ReadFileBytes(_VEXEL_LAUNCHER)));
}

} // namespace
} // namespace VexelTest
