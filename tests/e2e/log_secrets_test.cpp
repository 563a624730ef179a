// What a whole session leaves in the launcher's logs: the player logs in on the page, the game
// plays, server information comes; then no log holds the password, the session cookie, the login
// key or the request's signature, as the site saw them.
#include "e2e/e2e_paths.h"
#include "e2e/player_session.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace VexelTest {
namespace {

namespace fs = std::filesystem;

// The value of name in the query of target ("" when absent).
std::string QueryValue(const std::string& target, const std::string& name)
{
    std::size_t at = target.find("?" + name + "=");
    if (at == std::string::npos)
        at = target.find("&" + name + "=");
    if (at == std::string::npos)
        return "";
    at += name.size() + 2;
    return target.substr(at, target.find_first_of("& ", at) - at);
}

// The launcher's log files are UTF-16 text: ASCII text as it appears there.
std::string Utf16(const std::string& ascii)
{
    std::string wide;
    for (char c : ascii)
        wide += {c, '\0'};
    return wide;
}

class LogSecretsTest : public PlayerSession {
protected:
    // Every log the launcher wrote: its standard output and error, and the log files under its home.
    std::map<std::string, std::string> Logs() const
    {
        fs::path home = mLauncher.TraceFile().parent_path();
        std::map<std::string, std::string> logs = {{"stdout", ReadFileBytes((home / "launcher.out").string())}};
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home))
            if (entry.is_regular_file() && entry.path().extension() == ".log")
                logs[entry.path().lexically_relative(home).string()] = ReadFileBytes(entry.path().string());
        return logs;
    }

    // The trace log file of the run ("" until it exists).
    std::string TraceLog() const
    {
        for (const auto& [name, text] : Logs())
            if (name.find("[Trace].log") != std::string::npos)
                return text;
        return "";
    }
};

TEST_F(LogSecretsTest, NoLogOfAWholeSessionHoldsThePasswordTheCookieTheKeyOrTheSignature)
{
    mPassword = "pw-Q7x9Lm2Vb4";
    // The player asked for log files: the trace and error logs go to the install directory.
    fs::create_directories(mLauncher.InstallDirectory());
    std::ofstream(mLauncher.InstallDirectory() / "mc.cfg") << "mclog\n";
    StartSite();
    ASSERT_TRUE(mLauncher.Start(mSite.Url(""), {"/noshortcut"}));
    XWindow login;
    ASSERT_TRUE(WaitForLoginWindow(login)) << mLauncher.Trace();
    XWindow page = LoginPage(login);
    ASSERT_TRUE(WaitForColour(page, _PAGE_BORDER, 500, "secrets-login")) << TraceLog();
    ASSERT_TRUE(ClickNameField(page)) << "the clicked login page never had the keyboard";
    PressKey("Return");
    XWindow main;
    ASSERT_TRUE(Eventually([&]() { return (main = MainWindow()).mId != 0; })) << TraceLog();
    EXPECT_TRUE(WaitForColour(main, _SKY_1, 20000, "secrets-game")) << TraceLog();
    ASSERT_TRUE(Eventually([&]() { return TraceLog().find(Utf16("[MC] Server data done")) != std::string::npos; }))
        << "no server information in the trace log";
    mLauncher.Stop();

    // The secrets as the site saw them: the login that the page's form sent, the session cookie it
    // set, and the signed server-information request that came with that cookie.
    std::vector<std::string> records = mSite.Records();
    ASSERT_TRUE(std::any_of(records.begin(), records.end(), [](const std::string& line) {
        return line.rfind("serverinfo skey=S", 0) == 0 && line.find("cookie=matched") != std::string::npos;
    })) << ::testing::PrintToString(records);
    ASSERT_TRUE(mSite.Answered("/login?user=player&password=" + mPassword, 302));
    std::string key, sign;
    for (const std::string& line : mSite.Requests())
        if (line.find(" /serverinfo.json?") != std::string::npos) {
            key = QueryValue(line, "skey");
            sign = QueryValue(line, "sign");
        }
    ASSERT_EQ(sign.size(), 32u) << ::testing::PrintToString(mSite.Requests());
    // The key is "S", the session (the cookie's value) and the server.
    ASSERT_GT(key.find('_'), 1u) << key;
    std::string session = key.substr(1, key.find('_') - 1);
    ASSERT_GE(session.size(), 16u) << key;

    std::map<std::string, std::string> logs = Logs();
    bool traceFile = false, errorFile = false;
    for (const auto& [name, text] : logs) {
        traceFile |= name.find("[Trace].log") != std::string::npos && !text.empty();
        errorFile |= name.find("[Error].log") != std::string::npos;
        for (const std::string& secret : {mPassword, session, key, sign}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << name;
            EXPECT_EQ(text.find(Utf16(secret)), std::string::npos) << secret << " in " << name;
        }
    }
    EXPECT_TRUE(traceFile && errorFile) << "the log files were not written";
    EXPECT_TRUE(logs.count("launcher-trace.log")) << "standard error";
}

} // namespace
} // namespace VexelTest
