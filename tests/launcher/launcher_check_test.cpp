/*
 * Runs the launcher's script check on small temporary folders and compares its exit code, error
 * text and JSON. Each test writes config.lua and launcher.lua as needed, or leaves them out, and
 * hands the folder to RunLauncherCheck, whose report carries all three results. The exit code is 0
 * for scripts that run or are missing, 1 for a script that fails or aborts, and 2 for a folder
 * that does not exist.
 */
#include "launcher/launcher_check.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
    // The escapes are the UTF-8 bytes of two Chinese characters; they have to come out of the JSON
    // as the same bytes.
    dir.Write("config.lua", "_launcher.title = 'Demo \xE6\xB8\xB8\xE6\x88\x8F'\n_launcher.appName = 'demo'\n");
    dir.Write("launcher.lua", "_launcher.borderColor = 0xFF102030\n"
                              "_launcher:setQuietURLs('http://127.0.0.1/game'):startGame('http://127.0.0.1/')\n");
    Vexel::LauncherCheckReport report = Check(dir);
    EXPECT_EQ(report.mExitCode, 0);
    EXPECT_EQ(report.mErrors, "");
    nlohmann::json json = nlohmann::json::parse(report.mJson);
    EXPECT_EQ(json["title"], "Demo \xE6\xB8\xB8\xE6\x88\x8F");
    EXPECT_EQ(json["appName"], "demo");
    // No script sets a width, so this is the default.
    EXPECT_EQ(json["width"], 1200);
    EXPECT_EQ(json["quietURLs"], nlohmann::json::array({"http://127.0.0.1/game"}));
    EXPECT_EQ(json["startURL"], "http://127.0.0.1/");
    // The script gave 0xFF102030; the top byte is dropped in the report.
    EXPECT_EQ(json["mainWindow"]["borderColor"], 0x102030);
}

TEST(LauncherCheck, FailingScriptsNameFileAndLineAndFail)
{
    TempDir dir;
    // A syntax error keeps Lua from compiling the file, so its first line does not run either. In
    // launcher.lua the error comes at run time, after the first line has taken effect.
    dir.Write("config.lua", "_launcher.title = 'kept'\nlocal x = = 1\n");
    dir.Write("launcher.lua", "_launcher.appName = 'before'\nmissing_function()\n_launcher.appName = 'after'\n");
    Vexel::LauncherCheckReport report = Check(dir);
    EXPECT_EQ(report.mExitCode, 1);
    EXPECT_NE(report.mErrors.find("config.lua:2:"), std::string::npos) << report.mErrors;
    EXPECT_NE(report.mErrors.find("launcher.lua:2:"), std::string::npos) << report.mErrors;
    nlohmann::json json = nlohmann::json::parse(report.mJson);
    EXPECT_EQ(json["appName"], "before") << "launcher.lua still runs after config.lua failed, up to its error";
}

TEST(LauncherCheck, AbortFailsAndMissingScriptsDoNot)
{
    TempDir dir;
    Vexel::LauncherCheckReport empty = Check(dir);
    EXPECT_EQ(empty.mExitCode, 0) << "missing scripts are not an error";
    EXPECT_FALSE(empty.mJson.empty());

    dir.Write("launcher.lua", "_launcher:abort()\n");
    Vexel::LauncherCheckReport aborted = Check(dir);
    EXPECT_EQ(aborted.mExitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(aborted.mJson)["abort"], 1);

    Vexel::LauncherCheckReport missing = Vexel::RunLauncherCheck(Wide(dir / "nowhere").c_str());
    EXPECT_EQ(missing.mExitCode, 2);
    EXPECT_NE(missing.mErrors.find("nowhere"), std::string::npos);
}
