// The built-in launcher script (this test program carries it as the launcher does), run by the
// check as an operator would: `vexel-launcher --check --exe NAME --screen WxH --cmd TEXT`.
#include "launcher/check/launcher_check.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace VexelTest;
using nlohmann::json;

namespace {

// Base of the addresses the built-in script uses by default. The expected values below are built
// on it, so it has to change together with the script.
const std::string _SITE = "http://127.0.0.1:8765";

// Runs the script once for a given program name, command line and screen size and returns the
// parsed report. The empty first argument selects the built-in script. No errors may be reported
// even when a non-zero exit code is expected, and an empty report becomes a null value instead of
// a parse exception.
json Check(const std::string& exeName, const std::string& cmd = "", int width = 1920, int height = 1080,
           int expectedExit = 0)
{
    Vexel::LauncherCheckOptions options;
    options.mExeName = Wide(exeName).c_str();
    options.mCmd = Wide(cmd).c_str();
    options.mScreenWidth = width;
    options.mScreenHeight = height;
    Vexel::LauncherCheckReport report = Vexel::RunLauncherCheck(u"", options);
    EXPECT_EQ(report.mExitCode, expectedExit) << report.mErrors;
    EXPECT_EQ(report.mErrors, "");
    return report.mJson.empty() ? json() : json::parse(report.mJson);
}

// Searches by the index field, since the numbers have gaps and differ from the array position. The
// result points into config, so callers keep the report in a local variable for as long as they
// use the frame.
const json* Frame(const json& config, int index)
{
    for (const json& frame : config["frames"])
        if (frame["index"] == index)
            return &frame;
    return nullptr;
}

// Keeps the report's order, so comparing the result checks the sequence as well as the set.
std::vector<int> Ids(const json& items)
{
    std::vector<int> ids;
    for (const json& item : items)
        ids.push_back(item["id"]);
    return ids;
}

} // namespace

TEST(DefaultScript, DescribesTheFramesAndTheirControls)
{
    json config = Check("vexel-launcher");
    EXPECT_EQ(config["title"], "Vexel Demo");
    EXPECT_EQ(config["appName"], "vexeldemo");
    EXPECT_TRUE(config["shortcutWanted"]);
    std::vector<int> indices;
    for (const json& frame : config["frames"])
        indices.push_back(frame["index"]);
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 4, 5, 6}));

    const json& launcher = *Frame(config, 0);
    EXPECT_EQ(launcher["rect"], json({339, 149, 1242, 782})) << "centred on the screen";
    EXPECT_EQ(launcher["background"], json({1242, 782}));
    ASSERT_EQ(launcher["buttons"].size(), 3u);
    EXPECT_EQ(launcher["buttons"][0]["action"], "close");
    EXPECT_EQ(launcher["buttons"][0]["rect"], json({1148, 116, 36, 36}));
    EXPECT_EQ(launcher["buttons"][1]["action"], "minimise");
    EXPECT_EQ(launcher["buttons"][2]["action"], "user");
    EXPECT_TRUE(launcher["buttons"][2]["handCursor"]);

    const json& server = *Frame(config, 1);
    EXPECT_EQ(server["title"], "换服");
    EXPECT_EQ(server["type"], 2);
    EXPECT_EQ(server["rect"], json({0, 0, 299, 66}));
    EXPECT_EQ(server["background"], json({299, 66}));
    EXPECT_EQ(server["buttons"].size(), 2u);
    EXPECT_EQ(server["comboBoxes"][0]["rect"], json({104, 33, 119, 21}));
    EXPECT_EQ(server["comboBoxes"][0]["font"], "黑体");
    EXPECT_EQ(server["labels"][0]["color"], 0xfff064);

    const json& boss = *Frame(config, 2);
    EXPECT_EQ(boss["rect"], json({785, 458, 349, 164}));
    EXPECT_EQ(boss["background"], json({349, 164}));
    EXPECT_EQ(boss["checkBoxes"][0]["rect"], json({51, 112, 15, 15}));
    EXPECT_EQ(boss["hotKeyBoxes"][0]["backColor"], 0xffff00);

    for (int index : {4, 5}) {
        const json& plugin = *Frame(config, index);
        EXPECT_EQ(plugin["title"], "Vexel Demo");
        EXPECT_EQ(plugin["type"], 0);
        EXPECT_EQ(plugin["background"], json({356, 238}));
        ASSERT_EQ(plugin["buttons"].size(), 2u);
        EXPECT_EQ(plugin["buttons"][index == 4 ? 0 : 1]["rect"], json({0, 33, 356, 205}));
    }
    EXPECT_EQ((*Frame(config, 4))["buttons"][0]["action"], "user");
    EXPECT_EQ((*Frame(config, 5))["buttons"][1]["action"], "close");

    // A press lands on one button only, and one button's picture never covers another's: every
    // button lies apart from the others of its frame, and inside the frame.
    for (const json& frame : config["frames"]) {
        const json& buttons = frame["buttons"];
        int width = frame["rect"][2], height = frame["rect"][3];
        for (std::size_t i = 0; i < buttons.size(); i++) {
            const json& a = buttons[i]["rect"];
            EXPECT_TRUE(a[0] >= 0 && a[1] >= 0 && int(a[0]) + int(a[2]) <= width && int(a[1]) + int(a[3]) <= height)
                << "frame " << frame["index"] << " button " << i;
            for (std::size_t j = i + 1; j < buttons.size(); j++) {
                const json& b = buttons[j]["rect"];
                bool apart = int(a[0]) + int(a[2]) <= b[0] || int(b[0]) + int(b[2]) <= a[0] ||
                             int(a[1]) + int(a[3]) <= b[1] || int(b[1]) + int(b[3]) <= a[1];
                EXPECT_TRUE(apart) << "frame " << frame["index"] << " buttons " << i << " and " << j;
            }
        }
    }

    const json& copy = *Frame(config, 6);
    EXPECT_EQ(copy["type"], 1);
    EXPECT_EQ(copy["background"], json({325, 149}));
    const json& bar = copy["progressBars"][0];
    EXPECT_EQ(bar["rect"], json({19, 109, 288, 14}));
    EXPECT_EQ(bar["align"], 1);
    EXPECT_EQ(bar["done"], json({288, 14}));
    EXPECT_EQ(bar["remaining"], json({288, 14}));
}

TEST(DefaultScript, DescribesTheTitleBarAndTheWatchedAddresses)
{
    json config = Check("vexel-launcher");
    const json& main = config["mainWindow"];
    EXPECT_FALSE(main["titleBar"][0].is_null());
    EXPECT_FALSE(main["icon"].is_null());
    EXPECT_EQ(main["menuMargins"], json({24, 150, 97, 2}));
    EXPECT_EQ(main["minWidth"], 970);
    EXPECT_EQ(main["borderWidth"], 2);
    EXPECT_EQ(main["borderColor"], 0x806142);
    // Several items share id 0, so the checks below tell them apart by position.
    EXPECT_EQ(Ids(main["leftItems"]), (std::vector<int>{0, 1015, 1014}));
    EXPECT_EQ(main["leftItems"][0]["label"], "欢迎登录!");
    EXPECT_EQ(Ids(main["rightItems"]), (std::vector<int>{1017, 0, 0, 1001, 1012}));
    EXPECT_EQ(main["rightItems"][1]["label"], "论坛");
    EXPECT_EQ(main["rightItems"][2]["url"], _SITE + "/");
    for (const json& item : main["rightItems"]) {
        EXPECT_EQ(item["labelOffset"], 2);
        EXPECT_FALSE(item["labelBack"].is_null());
        EXPECT_FALSE(item["images"][0].is_null()) << item["id"];
    }
    EXPECT_EQ(Ids(main["buttons"]), (std::vector<int>{1007, 1008, 1009, 1010, 1011}));
    EXPECT_EQ(config["replyKeys"]["userName"], "user_name");
    EXPECT_EQ(config["replyKeys"]["imURL"], "gsurl");
    EXPECT_EQ(config["replyKeys"]["listURL"], "server_url");

    // Arrays compare element by element, so the order of the addresses counts as well.
    EXPECT_EQ(config["quietURLs"],
              json({_SITE + "/game/play.html", _SITE + "/game/web.html", _SITE + "/game/loader.html"}));
    EXPECT_EQ(config["kickFunc"], "back_login");
    EXPECT_EQ(config["mcType"], 1);
    // rfind with start 0 tries position 0 alone, which makes it a "starts with" test. What follows
    // "_t=" is not fixed, so the address cannot be compared as a whole.
    EXPECT_EQ(config["pageURL"].get<std::string>().rfind(_SITE + "/login.html?_t=", 0), 0u) << config["pageURL"];
    EXPECT_EQ(config["mcURL"], _SITE + "/mc/vexel-launcher");
    EXPECT_EQ(config["mcDigestURL"], _SITE + "/mc/vexel-launcher.md5");
    EXPECT_EQ(config["pluginURL"], _SITE + "/download/vexelsetup.exe");
    EXPECT_EQ(config["channelURL"], "");
    const json& info = config["infoServer"];
    // The placeholders must still be in the text: the report shows the script's template, not a
    // filled-in request.
    EXPECT_NE(info[0].get<std::string>().find("{skey}"), std::string::npos);
    EXPECT_NE(info[0].get<std::string>().find("{sign}"), std::string::npos);
    EXPECT_EQ(info[5], "1001vexeldemo{skey}1,2,3") << "no secret in a build's defaults";
    EXPECT_EQ(config["im"]["width"], 440);
    EXPECT_EQ(config["im"]["closeNormal"], "im_close.png");
}

TEST(DefaultScript, RegserverAbortsAfterTheShortcut)
{
    // The abort gives exit code 1, yet Check still requires an empty error text, so this is an
    // orderly end and not a failure.
    json config = Check("vexel-launcher", "/regserver", 1920, 1080, 1);
    EXPECT_EQ(config["abort"], 1);
    EXPECT_TRUE(config["shortcutWanted"]);
    EXPECT_EQ(config["frames"].size(), 1u) << "no windows are described";
    EXPECT_EQ(config["mainWindow"]["buttons"].size(), 0u);
    // The script stopped before choosing a page, but after asking for the shortcut, so those two
    // steps must keep their order.
    EXPECT_EQ(config["pageURL"], "");
}

TEST(DefaultScript, SwitchesOfTheCommandLine)
{
    // The switch is recognised in any case and passed on in lower case.
    json quiet = Check("vexel-launcher", "/NoShortcut");
    EXPECT_FALSE(quiet["shortcutWanted"]);
    EXPECT_EQ(quiet["passArgs"], "/noshortcut");

    // Everything after /copy is the path, so other switches have to come before it. Blanks at both
    // ends are trimmed, while the one inside "old launcher" stays.
    json copy = Check("vexel-launcher", "/noshortcut /copy  /home/user/old launcher ");
    EXPECT_EQ(copy["fileOp"], 1);
    EXPECT_EQ(copy["fileOpPath"], "/home/user/old launcher");
    EXPECT_EQ(copy["startURL"], "") << "the rest of the line is the path, not a page";
    json remove = Check("vexel-launcher", "/delete /tmp/old");
    EXPECT_EQ(remove["fileOp"], 2);
    EXPECT_EQ(remove["fileOpPath"], "/tmp/old");
}

TEST(DefaultScript, APageOnTheCommandLineIsOpened)
{
    // The address ends at the first blank, so " more" is dropped while the query stays. A page of
    // the own site becomes the main page, and the login page becomes the exit address.
    json login = Check("vexel-launcher", _SITE + "/servers.html?sid=3 more");
    EXPECT_EQ(login["pageURL"], _SITE + "/servers.html?sid=3");
    EXPECT_EQ(login["frameURLs"].size(), 4u);
    EXPECT_EQ(login["exitURL"].get<std::string>().rfind(_SITE + "/login.html?_t=", 0), 0u);

    // The same host with another port is not the own site: the address goes to startURL, and
    // mcType is 0 instead of the usual 1.
    json game = Check("vexel-launcher", "http://127.0.0.1:9000/game.html");
    EXPECT_EQ(game["mcType"], 0);
    EXPECT_EQ(game["startURL"], "http://127.0.0.1:9000/game.html");
}

TEST(DefaultScript, TheProgramNameCarriesTheInstallChannel)
{
    // The part before "_x" is the channel: "Game_x" gives eno=Game. The value after "mac=" depends
    // on the machine, so the comparison stops just before it.
    json channel = Check("Game_x");
    const std::string& page = channel["pageURL"].get_ref<const std::string&>();
    EXPECT_EQ(page.rfind(_SITE + "/login.html?eno=Game&mac=", 0), 0u) << page;
    EXPECT_NE(page.find("&_t="), std::string::npos) << page;
    EXPECT_EQ(channel["channelURL"].get<std::string>().rfind(_SITE + "/channel.html?eno=Game&mac=", 0), 0u);

    // "VeryLongPrefix" has 14 characters and is cut to "VeryLongPr". The "[2]" after "_x" does not
    // stop the name from being recognised.
    json longer = Check("VeryLongPrefix_x[2]");
    EXPECT_EQ(longer["channelURL"].get<std::string>().rfind(_SITE + "/channel.html?eno=VeryLongPr&mac=", 0), 0u)
        << "a longer prefix is cut to 10 characters";

    // With ".exe" at the end, the text after the dash goes into the download page's query. The
    // same name without the extension, checked below, is not treated this way.
    json download = Check("Game-abc.exe");
    EXPECT_EQ(download["pageURL"], _SITE + "/download.html?s=abc");
    EXPECT_EQ(download["frameURLs"].size(), 5u);
    EXPECT_EQ(download["channelURL"], "");

    json other = Check("Game-abc");
    EXPECT_EQ(other["pageURL"].get<std::string>().rfind(_SITE + "/login.html?_t=", 0), 0u)
        << "a name that is not a download name still opens the entry page";
    // The update address keeps its fixed last part, although the program has another name here.
    EXPECT_EQ(other["mcURL"], _SITE + "/mc/vexel-launcher");
    EXPECT_EQ(Check("game_Debug")["mcURL"], "") << "a debug build does not update itself";
}

TEST(DefaultScript, MainWindowSizeFollowsTheScreen)
{
    struct Case {
        int mScreenWidth, mScreenHeight, mWidth, mHeight;
    };
    // Width alone does not decide: 1280x720 gives 1150x650, but 1280x1024 gives 1100x900. The
    // result may also exceed the screen, as 1234x567 gives a height of 700, and a screen of 0x0
    // still gets a usable size of 700x550.
    for (const Case& c : {Case{1920, 1080, 1350, 850}, Case{800, 600, 800, 500}, Case{1024, 768, 1000, 700},
                          Case{1280, 720, 1150, 650}, Case{1280, 1024, 1100, 900}, Case{1234, 567, 1000, 700},
                          Case{0, 0, 700, 550}}) {
        json config = Check("vexel-launcher", "", c.mScreenWidth, c.mScreenHeight);
        EXPECT_EQ(config["width"], c.mWidth) << c.mScreenWidth << "x" << c.mScreenHeight;
        EXPECT_EQ(config["height"], c.mHeight) << c.mScreenWidth << "x" << c.mScreenHeight;
    }
}
