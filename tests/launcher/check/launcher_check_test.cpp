/*
 * Runs the launcher check on small Lua scripts and pictures written into temporary directories and
 * compares its report: exit code, error text, warning text and a JSON dump of the configuration
 * the scripts left behind. Code 0 stands for a pass, 1 for scripts that failed, aborted or, in
 * strict mode, gave warnings, and 2 for a check that could not start. One test goes through the
 * command-line entry instead, to cover option parsing, and another reads back a rendered picture.
 */
#include "launcher/check/launcher_check.h"
#include "support/test_support.h"
#include "ui/paint/image_loader.h"
#include "ui/paint/painter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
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

// config.lua and launcher.lua work on the same _launcher, so the JSON must show values from both.
// The title is given as UTF-8 bytes and must come back unchanged.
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
    // Neither script sets a width, so 1200 is the default.
    EXPECT_EQ(json["width"], 1200);
    EXPECT_EQ(json["quietURLs"], nlohmann::json::array({"http://127.0.0.1/game"}));
    EXPECT_EQ(json["startURL"], "http://127.0.0.1/");
    // The alpha byte is dropped: 0xFF102030 is reported as 0x102030.
    EXPECT_EQ(json["mainWindow"]["borderColor"], 0x102030);
}

// The two files fail in different ways, each on its second line: config.lua does not compile
// because of the doubled equals sign, and launcher.lua stops at run time by calling a global that
// is nil.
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

// An aborted script still yields its JSON, so the abort can be read there as well as from the exit
// code.
TEST(LauncherCheck, AbortFails)
{
    TempDir dir;
    dir.Write("launcher.lua", "_launcher:abort()\n");
    Vexel::LauncherCheckReport aborted = Check(dir);
    EXPECT_EQ(aborted.mExitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(aborted.mJson)["abort"], 1);
}

// Code 2 with empty JSON sets a check that never ran apart from code 1, where scripts ran and
// failed. config.lua alone is not enough, and the name must match in case.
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

// The first script loops without a call, so the time limit has to interrupt plain instructions.
// The second nests coroutines, each f resuming a new one that runs f. coroutine.resume normally
// hands an error back as a value, yet the limit must still reach the report, with the line of the
// resume.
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
        // The loop runs until the limit, so a short one keeps the test quick; the first expected
        // message quotes this value.
        options.mTimeout = 0.2;
        Vexel::LauncherCheckReport report = Vexel::RunLauncherCheck(Wide(dir.Path().string()).c_str(), options);
        EXPECT_EQ(report.mExitCode, 1);
        EXPECT_NE(report.mErrors.find(error), std::string::npos) << report.mErrors;
        EXPECT_FALSE(report.mJson.empty()) << "what the script set up to there is still shown";
    }
}

// In each refused list the last word is the one at fault, the bad value or the option itself, and
// the message must contain it. A case added here has to keep that order.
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

namespace {

// A picture of one colour, written as DIR/name.
void WritePicture(const TempDir& dir, const std::string& name, int width, int height, Vexel::_dword argb)
{
    Vexel::Image image(width, height);
    std::fill(image.Pixels(), image.Pixels() + width * height, argb);
    std::filesystem::create_directories((dir.Path() / name).parent_path());
    // A failed ASSERT returns from this helper only; the calling test goes on without the picture.
    ASSERT_TRUE(Vexel::WritePng(image, Wide((dir.Path() / name).string()).c_str()));
}

} // namespace

// What the launcher takes without a word but leaves broken is a warning naming the line; the
// check still passes unless --strict.
TEST(LauncherCheck, CallsThatLeaveTheSkinBrokenAreWarningsWithTheirLine)
{
    const std::string frame = "_launcher:newFrameWin(1, 'server', 0, 0, 300, 60, 2)\n";
    // Frame 1 is 300 x 60 at the origin. The good button ends at 270 + 20 = 290 and 5 + 20 = 25,
    // inside it; the button at 1956 is beyond the right edge, and the label ends at 50 + 20 = 70,
    // below the bottom. Making frame 6 after checkMC must give no warning, so that condition can
    // only be judged once the script has gone on.
    const struct {
        const char* mName;
        std::string mScript;  // the line after the frame is made: line 2
        const char* mWarning;  // empty: none
    } cases[] = {
        {"a good button", "_launcher:addCloseButton(270, 5, 20, 20, 'b.png', 'b.png', 'b.png', 1)", ""},
        {"a misspelt image", "_launcher:setBackground('bgg.png', 1)", "launcher.lua:2: warning: image bgg.png does not exist"},
        {"not a picture", "_launcher:setBackground('text.png', 1)", "launcher.lua:2: warning: image text.png is not a picture"},
        {"outside the frame", "_launcher:addCloseButton(1956, 5, 20, 20, 'b.png', 'b.png', 'b.png', 1)",
         "launcher.lua:2: warning: the rectangle at 1956,5 of 20 x 20 lies outside frame 1 (300 x 60)"},
        {"a label below it", "_launcher:addLabel(1, 0, 50, 100, 20, 'x', '', 0, 12, 0, 1)", "lies outside frame 1"},
        {"a frame never made", "_launcher:setBackground('b.png', 3)",
         "launcher.lua:2: warning: frame 3 does not exist (no newFrameWin(3, ...)"},
        {"no such frame index", "_launcher:newFrameWin(9, 'x', 0, 0, 10, 10, 0)", "frame index 9: frames are numbered 0 to 6"},
        {"checkMC without frame 6", "_launcher:checkMC('http://127.0.0.1/mc', 'http://127.0.0.1/mc.md5')",
         "launcher.lua:2: warning: checkMC without the copy-progress frame"},
        {"checkMC, frame 6 made later",
         "_launcher:checkMC('http://127.0.0.1/mc', 'http://127.0.0.1/mc.md5')\n"
         "_launcher:newFrameWin(6, 'p', 0, 0, 300, 100, 1)",
         ""},
        {"an exit address", "_launcher:setExitURL('http://127.0.0.1/bye')", "launcher.lua:2: warning: an exit address"},
        {"an invisible menu item", "_launcher:addCustomGameMenu(false, 1, '', '', '', '', 0)",
         "launcher.lua:2: warning: a title-bar item with neither an image nor a label"},
        {"a text menu item", "_launcher:addCustomURLMenu(false, 1, 0, '', '', '', '', 'Welcome', 3, '')", ""},
        {"a window button without image", "_launcher:addCustomCloseButton(1, '', '', '')",
         "launcher.lua:2: warning: a window button without an image"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.mName);
        TempDir dir;
        WritePicture(dir, "b.png", 20, 20, 0xFF336699);
        // Exists but cannot be decoded, which separates the warning about its content from the one
        // about a missing file.
        dir.Write("text.png", "not a picture at all");
        dir.Write("launcher.lua", frame + test.mScript + "\n");
        for (bool strict : {false, true}) {
            Vexel::LauncherCheckOptions options;
            options.mStrict = strict;
            Vexel::LauncherCheckReport report = Vexel::RunLauncherCheck(Wide(dir.Path().string()).c_str(), options);
            // Strict mode changes the exit code only: warnings do not turn into errors.
            EXPECT_EQ(report.mErrors, "");
            nlohmann::json warnings = nlohmann::json::parse(report.mJson)["warnings"];
            if (std::string(test.mWarning).empty()) {
                EXPECT_EQ(report.mWarnings, "");
                EXPECT_EQ(report.mExitCode, 0);
                continue;
            }
            EXPECT_NE(report.mWarnings.find(test.mWarning), std::string::npos) << report.mWarnings;
            // Position 0: the text must open with the full path of the script, not just contain
            // it.
            EXPECT_EQ(report.mWarnings.find((dir.Path() / "launcher.lua").string() + ":"), 0u) << report.mWarnings;
            EXPECT_EQ(warnings.size(), 1u) << report.mWarnings;
            EXPECT_EQ(report.mExitCode, strict ? 1 : 0);
        }
    }
}

// The pictures are of the folder's skin, not the program's.
TEST(LauncherCheck, RenderDrawsTheFoldersImages)
{
    TempDir dir;
    // Stored as Skin/BG.png but asked for as skin\bg.png once C++ and Lua have both undone their
    // escapes, so the lookup has to ignore case and accept a backslash.
    WritePicture(dir, "Skin/BG.png", 40, 30, 0xFFCC2211);
    dir.Write("launcher.lua", "_launcher:newFrameWin(0, 'main', 0, 0, 40, 30, 0)\n"
                              "_launcher:setBackground('skin\\\\bg.png', 0)\n");
    Vexel::LauncherCheckOptions options;
    // The test does not create this folder; the check has to.
    options.mRenderDirectory = Wide((dir.Path() / "out").string()).c_str();
    Vexel::LauncherCheckReport report = Vexel::RunLauncherCheck(Wide(dir.Path().string()).c_str(), options);
    ASSERT_EQ(report.mExitCode, 0) << report.mErrors << report.mWarnings;
    std::string png = ReadFileBytes(dir / "out/frame0-launcher.png");
    Vexel::ImagePtr picture = Vexel::DecodeImage(png.data(), Vexel::_dword(png.size()));
    ASSERT_NE(picture, nullptr);
    // The middle of the 40 x 30 frame, where the background must show its exact colour, alpha
    // included.
    EXPECT_EQ(picture->Pixel(20, 15), 0xFFCC2211u);
}
