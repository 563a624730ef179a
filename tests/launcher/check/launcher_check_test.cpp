#include "launcher/check/launcher_check.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <utility>
#include <vector>

using namespace VexelTest;

namespace {

Vexel::LauncherCheckReport Check(const TempDir& dir)
{
    return Vexel::RunLauncherCheck(Wide(dir.Path().string()).c_str());
}

} // namespace

TEST(LauncherCheck, GoodScriptsPrintTheirConfiguration)
{
    TempDir dir;
    dir.Write("config.lua", "_launcher.title = 'Demo \xE6\xB8\xB8\xE6\x88\x8F'\n_launcher.appName = 'demo'\n");
    dir.Write("launcher.lua", "_launcher.borderColor = 0xFF102030\n"
                              "_launcher:setQuietURLs('http://127.0.0.1/game'):startGame('http://127.0.0.1/')\n");
    Vexel::LauncherCheckReport report = Check(dir);
    EXPECT_EQ(report.mExitCode, 0);
    EXPECT_EQ(report.mErrors, "");
    nlohmann::json json = nlohmann::json::parse(report.mJson);
    EXPECT_EQ(json["title"], "Demo \xE6\xB8\xB8\xE6\x88\x8F");
    EXPECT_EQ(json["appName"], "demo");
    EXPECT_EQ(json["width"], 1200);
    EXPECT_EQ(json["quietURLs"], nlohmann::json::array({"http://127.0.0.1/game"}));
    EXPECT_EQ(json["startURL"], "http://127.0.0.1/");
    EXPECT_EQ(json["mainWindow"]["borderColor"], 0x102030);
}

TEST(LauncherCheck, FailingScriptsNameFileAndLineAndFail)
{
    TempDir dir;
    dir.Write("config.lua", "_launcher.title = 'kept'\nlocal x = = 1\n");
    dir.Write("launcher.lua", "_launcher.appName = 'before'\nmissing_function()\n_launcher.appName = 'after'\n");
    Vexel::LauncherCheckReport report = Check(dir);
    EXPECT_EQ(report.mExitCode, 1);
    EXPECT_NE(report.mErrors.find("config.lua:2:"), std::string::npos) << report.mErrors;
    EXPECT_NE(report.mErrors.find("launcher.lua:2:"), std::string::npos) << report.mErrors;
    nlohmann::json json = nlohmann::json::parse(report.mJson);
    EXPECT_EQ(json["appName"], "before") << "launcher.lua still runs after config.lua failed, up to its error";
}

TEST(LauncherCheck, AbortFails)
{
    TempDir dir;
    dir.Write("launcher.lua", "_launcher:abort()\n");
    Vexel::LauncherCheckReport aborted = Check(dir);
    EXPECT_EQ(aborted.mExitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(aborted.mJson)["abort"], 1);
}

TEST(LauncherCheck, WithoutTheLauncherScriptNothingIsChecked)
{
    struct Case {
        const char* mName;
        const char* mFile;     // written into the directory
        bool mDirectory;       // a directory named launcher.lua instead
        const char* mError;
    };
    const Case cases[] = {
        {"empty directory", nullptr, false, "/launcher.lua: no such file"},
        {"misspelt name", "Launcher.lua", false, "/launcher.lua: no such file"},
        {"only config.lua", "config.lua", false, "/launcher.lua: no such file"},
        {"a directory of that name", nullptr, true, "/launcher.lua: is a directory"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.mName);
        TempDir dir;
        if (item.mFile != nullptr)
            dir.Write(item.mFile, "_launcher.title = 'x'\n");
        if (item.mDirectory)
            std::filesystem::create_directory(dir / "launcher.lua");
        Vexel::LauncherCheckReport report = Check(dir);
        EXPECT_EQ(report.mExitCode, 2);
        EXPECT_NE(report.mErrors.find(dir.Path().string() + item.mError), std::string::npos) << report.mErrors;
        EXPECT_EQ(report.mJson, "");
    }
    TempDir dir;
    Vexel::LauncherCheckReport missing = Vexel::RunLauncherCheck(Wide(dir / "nowhere").c_str());
    EXPECT_EQ(missing.mExitCode, 2);
    EXPECT_NE(missing.mErrors.find("nowhere: no such directory"), std::string::npos);
}

TEST(LauncherCheck, RunawayScriptsEndInAnErrorNamingTheLimit)
{
    const std::pair<const char*, const char*> cases[] = {
        {"_launcher.title = 'x'\nwhile true do end\n", "launcher.lua:2: script time limit of 0.2 s reached"},
        {"local function f()\n  local co = coroutine.create(f)\n  coroutine.resume(co)\nend\nf()\n",
         "launcher.lua:3: script nesting limit of 200 levels reached"},
    };
    for (const auto& [script, error] : cases) {
        SCOPED_TRACE(script);
        TempDir dir;
        dir.Write("launcher.lua", script);
        Vexel::LauncherCheckOptions options;
        options.mTimeout = 0.2;
        Vexel::LauncherCheckReport report = Vexel::RunLauncherCheck(Wide(dir.Path().string()).c_str(), options);
        EXPECT_EQ(report.mExitCode, 1);
        EXPECT_NE(report.mErrors.find(error), std::string::npos) << report.mErrors;
        EXPECT_FALSE(report.mJson.empty()) << "what the script set up to there is still shown";
    }
}

TEST(LauncherCheck, BadOptionsAreRefused)
{
    TempDir dir;
    dir.Write("launcher.lua", "\n");
    std::string path = dir.Path().string();
    const std::vector<std::vector<const char*>> refused = {
        {path.c_str(), "--timeout", "0"},
        {path.c_str(), "--timeout", "soon"},
        {path.c_str(), "--timeout"},
        {path.c_str(), "--screen", "800"},
        {path.c_str(), "--render-everything"},
    };
    for (const auto& words : refused) {
        testing::internal::CaptureStderr();
        int code = Vexel::RunLauncherCheckCommand(int(words.size()), words.data());
        std::string error = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 2) << words.back();
        EXPECT_NE(error.find(words.back()), std::string::npos) << error;
    }
    const char* accepted[] = {path.c_str(), "--timeout", "2.5", "--screen", "0x0"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(Vexel::RunLauncherCheckCommand(5, accepted), 0);
    testing::internal::GetCapturedStdout();
}
