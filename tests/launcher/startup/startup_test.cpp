// The launcher from entry to exit on the headless window system: scripts, working directory,
// install.inf, logging route, start-up progress and shutdown, with real files under a temporary
// home and start directory.
#include "common/engine_globals.h"
#include "common/packing.h"
#include "common/variable.h"
#include "launcher/check/launcher_check.h"
#include "launcher/core/launcher_state.h"
#include "launcher/startup/startup.h"
#include "platform/file.h"
#include "platform/scoped_environment.h"
#include "platform/system_info.h"
#include "script/script_manager.h"
#include "support/test_support.h"
#include "ui/headless/headless_window_system.h"
#include "ui/skin/frame_window.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Vexel;
using namespace VexelTest;
namespace fs = std::filesystem;

namespace {

// The page of the game asks the launcher to close as soon as the main window exists, so a run
// ends after its first stage. Records what the progress window showed each time it was painted.
class DrivenWindows : public HeadlessWindowSystem {
public:
    static constexpr _dword _CLOSE_NOTICE = 1092;

    WindowHandle CreateWindow(const WindowDesc& desc) override
    {
        WindowHandle window = HeadlessWindowSystem::CreateWindow(desc);
        if (desc.mKind == WindowKind::_MAIN && window != 0) {
            Post(window, _CLOSE_NOTICE, 0, 0);
            if (!mStageScript.empty()) {
                Globals().mScriptManager->DoString(Wide(mStageScript).c_str(), u"stage", _RESULT_DISCARD);
                FrameWindow* progress = LauncherState::sSingleton->mFrames[_FRAME_PROGRESS];
                mProgressInStage = progress != nullptr && progress->mWindow != 0;
            }
        }
        return window;
    }
    void Update(WindowHandle window) override
    {
        FrameWindow* progress = LauncherState::sSingleton->mFrames[_FRAME_PROGRESS];
        if (progress != nullptr && progress->mWindow == window && progress->mProgressBars.Length() > 0)
            mProgress.push_back({progress->mProgressBars[0].mValue, IsVisible(window)});
        HeadlessWindowSystem::Update(window);
    }

    struct Painted {
        float mValue;
        bool mVisible;
    };
    std::vector<Painted> mProgress;
    // Run when the first stage makes the main window, after start-up.
    std::string mStageScript;
    bool mProgressInStage = false;  // frame 6 had a window after mStageScript ran
};

void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Script resources the program carries in a test, by upper-case name.
std::map<std::string, std::string> sResources;

bool TestResource(StringPtr name, ByteBuffer& buffer)
{
    std::string key = Narrow(name.View());
    for (char& c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    auto found = sResources.find(key);
    if (found == sResources.end())
        return false;
    buffer.Assign(found->second.data(), _dword(found->second.size()));
    return true;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sResources.clear();
        mEnvironment.Set("HOME", mHome.Path().string());
        mEnvironment.Set("XDG_CONFIG_HOME", mHome / ".config");
        mEnvironment.Set("XDG_DATA_HOME", mHome / ".local/share");
        // The one-instance lock of this test's own.
        fs::create_directories(mHome / "run");
        fs::permissions(mHome / "run", fs::perms::owner_all);
        mEnvironment.Set("XDG_RUNTIME_DIR", mHome / "run");
        mEnvironment.Unset("[VEXEL-DEBUG]");
        mEnvironment.Unset("[MICRO-CLIENT]");
        mEnvironment.Unset("[VEXEL-3D]");
        mSavedDirectory = CurrentDirectory();
        Start(mStart.Path().string());
    }
    void TearDown() override { EnterDirectory(mSavedDirectory); }

    // Where the program starts; made when missing.
    void Start(const std::string& directory)
    {
        fs::create_directories(directory);
        mStartDirectory = directory;
        EnterDirectory(Wide(directory).c_str());
    }
    void Script(const std::string& name, const std::string& text) const
    {
        WriteFile(mStartDirectory + "/" + name, text);
    }
    int Run()
    {
        StartupOptions options;
        options.mCommandLine = u"/noshortcut";
        options.mLoadResource = TestResource;
        return RunLauncher(mWindows, options);
    }
    std::string Current() const { return Narrow(CurrentDirectory().View()); }
    std::string DefaultInstallDir(const std::string& appName) const { return mHome / (".local/share/vexel/" + appName); }
    static bool HasLogFiles(const std::string& directory)
    {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(directory, error))
            if (entry.path().filename().string().find("[Trace].log") != std::string::npos)
                return true;
        return false;
    }

    TempDir mHome;
    TempDir mStart;
    std::string mStartDirectory;
    ScopedEnvironment mEnvironment;
    String mSavedDirectory;
    DrivenWindows mWindows;
    LogCapture mLog;
};

// A directory's path as install.inf keeps it: UTF-16LE code units, no mark, no terminator.
std::string InstallInfBytes(const std::string& path)
{
    std::string bytes;
    for (char16_t unit : Wide(path)) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return bytes;
}

TEST_F(StartupTest, AbortEndsWithCodeOneBeforeAnythingIsTouched)
{
    Script("config.lua", "_launcher.appName = 'game'\nprint('a', 'b')\nprint('a', {})\n_info('c', 1.5)\n");
    Script("launcher.lua", "_launcher:abort()\n");
    Script("mc.cfg", "mclog\n");
    fs::create_directory(mStartDirectory + "/data");

    EXPECT_EQ(Run(), _EXIT_CODE_ABORTED);
    EXPECT_EQ(Current(), mStartDirectory) << "no working directory entered";
    EXPECT_FALSE(HasLogFiles(mStartDirectory));
    EXPECT_FALSE(fs::exists(DefaultInstallDir("game")));
    EXPECT_TRUE(mLog.TraceContains("[KL] Lua ScriptManager Created"));
    // print joins its arguments with ", "; a value without text counts as "".
    std::vector<std::string> printed;
    for (const std::string& line : mLog.Trace())
        for (const char* text : {"a, b", "a, ", "c, 1.5"})
            if (line.size() >= std::string(text).size() && line.compare(line.size() - std::string(text).size(), std::string::npos, text) == 0)
                printed.push_back(text);
    EXPECT_EQ(printed, (std::vector<std::string>{"a, b", "a, ", "c, 1.5"}));
    EXPECT_EQ(std::string(std::getenv("[MICRO-CLIENT]")), "00000001");
    EXPECT_EQ(std::string(std::getenv("[VEXEL-3D]")), "00000000");
    EXPECT_EQ(LauncherState::sSingleton, nullptr);
}

TEST_F(StartupTest, ScriptsComeFromResourcesFirstAndAPackedLauncherScriptIsUnpacked)
{
    sResources["CONFIG.LUA"] = "print('config from the resource')\n";
    Script("config.lua", "print('config from the file')\n");
    ByteBuffer packed;
    std::string code = "print('launcher from the packed file')\n_launcher:abort()\n";
    packed.Assign(code.data(), _dword(code.size()));
    ASSERT_TRUE(PackBuffer(packed, _PACK_DEFLATE));
    Script("launcher.lua", std::string(reinterpret_cast<const char*>(packed.Data()), packed.Size()));

    EXPECT_EQ(Run(), _EXIT_CODE_ABORTED);
    EXPECT_TRUE(mLog.TraceContains("config from the resource"));
    EXPECT_FALSE(mLog.TraceContains("config from the file"));
    EXPECT_TRUE(mLog.TraceContains("launcher from the packed file"));
}

TEST_F(StartupTest, AFailingScriptDoesNotStopStartUp)
{
    Script("config.lua", "_launcher.appName = 'game'\nerror('broken config')\n");
    Script("launcher.lua", "_launcher:abort()\n");
    EXPECT_EQ(Run(), _EXIT_CODE_ABORTED) << "launcher.lua still ran";
    EXPECT_TRUE(mLog.TraceContains("broken config"));
}

TEST_F(StartupTest, WithoutLauncherScriptTheLauncherRunsAStageAndQuits)
{
    Script("config.lua", "_launcher.appName = 'game'\n");
    EXPECT_EQ(Run(), _EXIT_CODE_OK);
    EXPECT_EQ(Current(), DefaultInstallDir("game"));
    EXPECT_EQ(LauncherState::sSingleton, nullptr);
}

TEST_F(StartupTest, UseCurrentPathEntersTheHiddenDataDirectory)
{
    Script("config.lua", "_launcher.appName = 'game'\n_launcher.useCurrentPath = true\n");
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing data directory" : "new data directory");
        EnterDirectory(Wide(mStartDirectory).c_str());
        fs::remove(mStartDirectory + "/.hidden");
        if (existing)
            WriteFile(mStartDirectory + "/.hidden", "other");
        else
            fs::remove_all(mStartDirectory + "/data");

        EXPECT_EQ(Run(), _EXIT_CODE_OK);
        EXPECT_EQ(Current(), mStartDirectory + "/data");
        EXPECT_EQ(ReadFileBytes(mStartDirectory + "/.hidden"), existing ? "other\ndata\n" : "data\n");
        EXPECT_FALSE(fs::exists(mHome / ".local/share/vexel/game/install.inf"));
    }
    // Hiding twice lists the name once.
    EnterDirectory(Wide(mStartDirectory).c_str());
    EXPECT_EQ(Run(), _EXIT_CODE_OK);
    EXPECT_EQ(ReadFileBytes(mStartDirectory + "/.hidden"), "other\ndata\n");
}

TEST_F(StartupTest, ADataDirectoryBesideTheProgramIsAdoptedOnlyOutsideProgramFolders)
{
    struct Case {
        const char* mFolder;
        bool mAdopted;
    };
    const Case cases[] = {
        {"games/mygame", true},
        {"My PROGRAM Files/mygame", false},
        {"WINDOWS/mygame", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mFolder);
        fs::remove_all(mHome / ".local/share/vexel");
        Start(mStart / test.mFolder);
        fs::create_directory(mStartDirectory + "/data");
        Script("config.lua", "_launcher.appName = 'game'\n");

        EXPECT_EQ(Run(), _EXIT_CODE_OK);
        std::string data = mStartDirectory + "/data";
        EXPECT_EQ(Current(), test.mAdopted ? data : DefaultInstallDir("game"));
        if (test.mAdopted)
            EXPECT_EQ(ReadFileBytes(mHome / ".local/share/vexel/game/install.inf"), InstallInfBytes(data));
        else
            EXPECT_FALSE(fs::exists(mHome / ".local/share/vexel/game/install.inf"));
    }
}

TEST_F(StartupTest, AnExistingInstallInfIsUsedAndNotRewritten)
{
    std::string chosen = mHome / "games/chosen";
    fs::create_directories(chosen);
    WriteFile(mHome / ".local/share/vexel/game/install.inf", InstallInfBytes(chosen));
    fs::path inf = mHome / ".local/share/vexel/game/install.inf";
    auto written = fs::last_write_time(inf) - std::chrono::hours(1);
    fs::last_write_time(inf, written);
    fs::create_directory(mStartDirectory + "/data");  // would be adopted without install.inf
    Script("config.lua", "_launcher.appName = 'game'\n");

    EXPECT_EQ(Run(), _EXIT_CODE_OK);
    EXPECT_EQ(Current(), chosen);
    EXPECT_EQ(ReadFileBytes(inf.string()), InstallInfBytes(chosen));
    EXPECT_EQ(fs::last_write_time(inf), written);
}

TEST_F(StartupTest, AnInstallInfNamingNoDirectoryFallsBackToTheDefault)
{
    WriteFile(mHome / ".local/share/vexel/game/install.inf", InstallInfBytes(mHome / "gone"));
    Script("config.lua", "_launcher.appName = 'game'\n");
    EXPECT_EQ(Run(), _EXIT_CODE_OK);
    EXPECT_EQ(Current(), DefaultInstallDir("game"));
    EXPECT_FALSE(fs::exists(mHome / "gone"));
}

TEST_F(StartupTest, MclogOpensTheLogFilesTaggedWithTheProcessId)
{
    std::string installDir = DefaultInstallDir("game");
    WriteFile(installDir + "/mc.cfg", "xx mclog noautoupgrade\nmore\n");
    Script("config.lua", "_launcher.appName = 'game'\n");

    EXPECT_EQ(Run(), _EXIT_CODE_OK);
    std::string prefix = installDir + "/" + Narrow(GetModulePath().View()).substr(Narrow(GetModulePath().View()).rfind('/') + 1) +
                         "-mc" + std::to_string(::getpid()) + "-";
    std::string trace = ReadFileBytes(prefix + "[Trace].log");
    EXPECT_TRUE(fs::exists(prefix + "[Error].log"));
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace.substr(0, 2), "\xFF\xFE");
    EXPECT_GT(trace.size(), 2u) << "the lines after the route went to the file";
}

TEST_F(StartupTest, MclogOnlyCountsOnTheFirstLineAndDebugRoutesToStandardOutput)
{
    std::string installDir = DefaultInstallDir("game");
    Script("config.lua", "_launcher.appName = 'game'\n");

    WriteFile(installDir + "/mc.cfg", "nothing\nmclog\n");
    EXPECT_EQ(Run(), _EXIT_CODE_OK);
    EXPECT_FALSE(HasLogFiles(installDir));

    WriteFile(installDir + "/mc.cfg", "mclog");
    mEnvironment.Set("[VEXEL-DEBUG]", "YES");
    EnterDirectory(Wide(mStartDirectory).c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run(), _EXIT_CODE_OK);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(HasLogFiles(installDir));
    EXPECT_NE(output.find("[MC]"), std::string::npos);
}

TEST_F(StartupTest, DeletingACopyShowsTheProgressAt99PercentFirst)
{
    Script("config.lua", "_launcher.appName = 'game'\n");
    Script("launcher.lua", "_launcher:newFrameWin(6, 'copy', 0, 0, 300, 100, 1)\n"
                           "_launcher:addProgressBar(0, 10, 10, 280, 20, '', 0, 12, 1, '', '', 6)\n"
                           "_launcher:deleteFile('  /tmp/old copy  ')\n");
    EXPECT_EQ(Run(), _EXIT_CODE_OK);
    ASSERT_EQ(mWindows.mProgress.size(), 2u);
    EXPECT_FLOAT_EQ(mWindows.mProgress[0].mValue, 0.99f);
    EXPECT_TRUE(mWindows.mProgress[0].mVisible);
    EXPECT_FLOAT_EQ(mWindows.mProgress[1].mValue, 1.0f);
}

TEST_F(StartupTest, TheProgressWindowCanBeMadeAgainAfterStartUp)
{
    Script("config.lua", "_launcher.appName = 'game'\n");
    Script("launcher.lua", "_launcher:newFrameWin(6, 'copy', 0, 0, 300, 100, 1)\n");
    mWindows.mStageScript = "_launcher:newFrameWin(6, 'again', 0, 0, 200, 80, 1)";
    EXPECT_EQ(Run(), _EXIT_CODE_OK);
    EXPECT_TRUE(mWindows.mProgressInStage) << "start-up's progress window left no record behind";
}

TEST_F(StartupTest, TheCheckRunsScriptsAsStartUpDoes)
{
    Script("launcher.lua", "_launcher:abort()\n"
                           "print('P', nil, true, 1.5, {}, 2^53, 'end')\n"
                           "_info('I', -0.25)\n"
                           "local function nest() local deeper = coroutine.wrap(nest)() return deeper end\n"
                           "nest()\n");
    // The script's own lines, and the first line of each script error, without stamps and paths.
    auto scriptLines = [](const LogCapture& log) {
        std::vector<std::string> lines;
        for (const std::string& line : log.Trace()) {
            std::string message = line.substr(std::min<std::size_t>(line.size(), 20));
            message = message.substr(0, message.find('\n'));
            std::size_t error = message.find("launcher.lua:");
            if (error != std::string::npos)
                lines.push_back(message.substr(error));
            else if (message.rfind("P, ", 0) == 0 || message.rfind("I, ", 0) == 0)
                lines.push_back(message);
        }
        return lines;
    };
    EXPECT_EQ(Run(), _EXIT_CODE_ABORTED);
    std::vector<std::string> launched = scriptLines(mLog);
    mLog.Clear();
    LauncherCheckReport report = RunLauncherCheck(Wide(mStartDirectory).c_str());
    std::vector<std::string> checked = scriptLines(mLog);

    ASSERT_GE(launched.size(), 3u);
    EXPECT_EQ(launched[0], "P, , , 1.5, , 9.007199254741e+15, end") << "values without text count as \"\"";
    EXPECT_EQ(launched[1], "I, -0.25");
    EXPECT_EQ(launched[2], "launcher.lua:4: script nesting limit of 200 levels reached")
        << "the launcher ends a runaway script, it does not crash";
    EXPECT_EQ(checked, launched);
    EXPECT_EQ(report.mExitCode, 1);
    nlohmann::json json = nlohmann::json::parse(report.mJson);
    EXPECT_EQ(json["frames"][0]["rect"], nlohmann::json::array({0, 0, 800, 600})) << "the launcher window's start-up size";
}

TEST_F(StartupTest, AutoStartAndTheLauncherCopyInTheInstallDirectory)
{
    Script("config.lua", "_launcher.appName = 'game'\n_launcher.title = 'My Game'\n_launcher.appAutoStart = true\n");
    EXPECT_EQ(Run(), _EXIT_CODE_OK);
    std::string entry = ReadFileBytes(mHome / ".config/autostart/My Game.desktop");
    EXPECT_NE(entry.find("Exec="), std::string::npos);
    std::string program = Narrow(GetModulePath().View());
    // The copy is named after appName, whatever the started file is called.
    std::string copy = DefaultInstallDir("game") + "/game";
    EXPECT_TRUE(FilesEqual(Wide(program).c_str(), Wide(copy).c_str()));
}

} // namespace
