// Self-update: the digest check, the download of the new program, and the hand-over across three
// real processes.
#include "launcher/duties_fixture.h"

#include "common/digest.h"
#include "common/zip_writer.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/stages/stage_machine.h"
#include "launcher/update/self_update.h"
#include "platform/file.h"
#include "platform/system_info.h"
#include "trust/downloaded_program.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VexelTest {
namespace {

using Vexel::String;

std::string DigestOf(const std::string& bytes)
{
    return Narrow(Vexel::DigestText(Vexel::ResourceDigest(bytes.data(), bytes.size())).View());
}

std::string OwnDigest()
{
    return Narrow(Vexel::DigestText(Vexel::FileDigest(Vexel::GetModulePath())).View());
}

TEST(SelfUpdateCommandTest, CommandLinesAndDigestText)
{
    EXPECT_EQ(Narrow(Vexel::CopyCommand(u"/d/game[ab].exe", u"/noshortcut", u"/opt/game/launcher").View()),
              "\"/d/game[ab].exe\" /noshortcut /copy /opt/game/launcher");
    EXPECT_EQ(Narrow(Vexel::CopyCommand(u"/d/new", u"", u"/old").View()), "\"/d/new\" /copy /old");
    EXPECT_EQ(Narrow(Vexel::DeleteCommand(u"/opt/game/launcher", u"/noshortcut", u"/d/new").View()),
              "\"/opt/game/launcher\" /noshortcut /delete /d/new");
    EXPECT_EQ(Narrow(Vexel::DeleteCommand(u"/old", u"", u"/d/new").View()), "\"/old\"  /delete /d/new");
    EXPECT_TRUE(Vexel::IsDigestText(u"0123456789abcdefABCDEF0123456789"));
    for (const char16_t* bad : {u"", u"0123456789abcdef0123456789abcdef\n", u"0123456789abcdef0123456789abcde",
                                u"../../../../../../../tmp/xxxxxxxx", u"0123456789abcdef0123456789abcdeg"})
        EXPECT_FALSE(Vexel::IsDigestText(bad)) << Narrow(bad);
}

class SelfUpdateTest : public DutiesTest {
protected:
    void SetUp() override
    {
        DutiesTest::SetUp();
        Vexel::FrameWindow* progress = MakeFrame(Vexel::_FRAME_PROGRESS);
        progress->mProgressBars.Append(Vexel::FrameProgressBar{});
        mState.mMcURL = WideString(mServer.Url("/mc"));
        mState.mMcDigestURL = WideString(mServer.Url("/mc.md5"));
        mState.mChannelURL = WideString(mServer.Url("/channel?eno=7"));
        mServer.Serve("/channel", Answer("ignored"));
    }
    void TearDown() override
    {
        Vexel::SetDownloadedProgramCheck(nullptr);
        DutiesTest::TearDown();
    }

    float Bar() const { return mState.mFrames[Vexel::_FRAME_PROGRESS]->mProgressBars[0].mValue; }
    std::string NewFile(const std::string& digest) const { return InstallDir() + "/game[" + digest + "].exe"; }

    HttpTestServer mServer;
};

TEST_F(SelfUpdateTest, DigestFileThatIsNoDigestMeansNoUpdate)
{
    const std::string answers[] = {OwnDigest() + "\n", "", OwnDigest().substr(1), "<html>" + OwnDigest()};
    for (const std::string& answer : answers) {
        mServer.Serve("/mc.md5", Answer(answer));
        mLog.Clear();
        Vexel::CheckForUpdate(mContext);
        EXPECT_EQ(TraceCount("[MC] Get mc md5 fail"), 1) << answer;
        EXPECT_EQ(TraceCount("[MC] Start download mc from"), 0);
        EXPECT_FLOAT_EQ(Bar(), 0.9f);
    }
    EXPECT_TRUE(mServer.Requests("/mc").empty());
    // A digest file that cannot be fetched is the same failure.
    mState.mMcDigestURL = WideString(mServer.Url("/missing"));
    mLog.Clear();
    Vexel::CheckForUpdate(mContext);
    EXPECT_EQ(TraceCount("[MC] Get mc md5 fail"), 1);
    EXPECT_EQ(mServer.Requests("/channel").size(), 5u);
}

TEST_F(SelfUpdateTest, LocalConfigSwitchesUpgradesOffButNotTheChannelReport)
{
    mDir.Write("work/mc.cfg", "mclog noautoupgrade\nnoautoupgrade is only read on the first line\n");
    Vexel::CheckForUpdate(mContext);
    EXPECT_EQ(TraceCount("[MC] Report to url " + mServer.Url("/channel?eno=…")), 1);
    EXPECT_EQ(TraceCount("[MC] Upgrade disabled by local config"), 1);
    EXPECT_EQ(mServer.Requests("/channel").size(), 1u);
    EXPECT_TRUE(mServer.Requests("/mc.md5").empty());
    EXPECT_FLOAT_EQ(Bar(), 0.9f);
    // The switch is case-sensitive and only counts on the first line.
    mDir.Write("work/mc.cfg", "NoAutoUpgrade\nnoautoupgrade\n");
    mServer.Serve("/mc.md5", Answer(OwnDigest()));
    Vexel::CheckForUpdate(mContext);
    EXPECT_EQ(mServer.Requests("/mc.md5").size(), 1u);
    // Without the progress window there is no check at all.
    mState.mFrames[Vexel::_FRAME_PROGRESS]->Destroy();
    Vexel::CheckForUpdate(mContext);
    EXPECT_EQ(mServer.Requests("/channel").size(), 2u);
}

TEST_F(SelfUpdateTest, SameDigestKeepsTheProgram)
{
    mServer.Serve("/mc.md5", Answer(OwnDigest()));
    Vexel::CheckForUpdate(mContext);
    EXPECT_EQ(TraceCount("[MC] Local mc md5 " + OwnDigest() + ", remote mc md5 " + OwnDigest()), 1);
    EXPECT_TRUE(mServer.Requests("/mc").empty());
    EXPECT_EQ(mCore.mExitState, Vexel::ExitState::_RUNNING);
}

TEST_F(SelfUpdateTest, WrongOrUntrustedDownloadIsDeletedAndTheProgramCarriesOn)
{
    // Upper-case digits name another digest: the download's digest never equals them.
    std::string program = "new program bytes";
    std::string upper = DigestOf(program);
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    mServer.Serve("/mc.md5", Answer(upper));
    mServer.Serve("/mc", Answer(program));
    Vexel::CheckForUpdate(mContext);
    EXPECT_EQ(TraceCount("[MC] Start download mc from " + mServer.Url("/mc")), 1);
    EXPECT_EQ(TraceCount("[MC] Save file to " + NewFile(upper) + ", 1"), 1);
    EXPECT_EQ(TraceCount("[MC] MC download fail, md5 " + DigestOf(program) + " mismatch " + upper), 1);
    EXPECT_FALSE(Vexel::FileExists(WideString(NewFile(upper))));
    EXPECT_EQ(mCore.mExitState, Vexel::ExitState::_RUNNING);
    EXPECT_FLOAT_EQ(Bar(), 0.9f);

    // The right bytes without a trusted signature are refused the same way.
    mLog.Clear();
    mServer.Serve("/mc.md5", Answer(DigestOf(program)));
    Vexel::CheckForUpdate(mContext);
    EXPECT_EQ(TraceCount("[MC] Deleted " + NewFile(DigestOf(program)) + ": the program carries no trusted signature"), 1);
    EXPECT_FALSE(Vexel::FileExists(WideString(NewFile(DigestOf(program)))));
    EXPECT_EQ(mCore.mExitState, Vexel::ExitState::_RUNNING);
}

// Signed by an accepted publisher (the stand-in check), a successor must still be newer.
TEST_F(SelfUpdateTest, SuccessorThatIsNotNewerIsRefused)
{
    Vexel::SetDownloadedProgramCheck([](const Vexel::ByteBuffer&) { return true; });
    struct Case {
        const char* mVersion;  // nullptr: no version resource
        const char* mTrace;
    } cases[] = {
        {nullptr, "it carries no version"},
        {"0.9.9", "its version 0.9.9 is not above this program's 1.0.0"},
        {"1.0", "its version 1.0 is not above this program's 1.0.0"},
        {"1.0.0.x", "it carries no version"},
    };
    for (const Case& c : cases) {
        std::string program = std::string("older build ") + (c.mVersion != nullptr ? c.mVersion : "none");
        if (c.mVersion != nullptr) {
            Vexel::ZipWriter image;
            Vexel::ByteBuffer resources;
            ASSERT_TRUE(image.Add(u"version", c.mVersion, Vexel::_dword(std::strlen(c.mVersion))) && image.Finish(resources));
            program += std::string(reinterpret_cast<const char*>(resources.Data()), resources.Size());
        }
        mServer.Serve("/mc.md5", Answer(DigestOf(program)));
        mServer.Serve("/mc", Answer(program));
        mLog.Clear();
        Vexel::CheckForUpdate(mContext);
        EXPECT_EQ(TraceCount("[MC] Deleted " + NewFile(DigestOf(program)) + ": " + c.mTrace), 1) << program;
        EXPECT_FALSE(Vexel::FileExists(WideString(NewFile(DigestOf(program)))));
        EXPECT_EQ(mCore.mExitState, Vexel::ExitState::_RUNNING);
    }
}

TEST_F(SelfUpdateTest, StalledDownloadGivesUpAfterFiveSeconds)
{
    HttpReply stall = Answer("never");
    stall.mStallMs = 60000;
    mServer.Serve("/mc.md5", Answer(DigestOf("never")));
    mServer.Serve("/mc", stall);
    mRunningClock = true;
    Vexel::CheckForUpdate(mContext);
    mRunningClock = false;
    EXPECT_EQ(TraceCount("[MC] MC download fail"), 1);
    EXPECT_FALSE(Vexel::FileExists(WideString(NewFile(DigestOf("never")))));
    EXPECT_EQ(Vexel::SharedDownloadSlot().mDownload, nullptr);
    mServer.Stop();
}

TEST_F(SelfUpdateTest, ClosingTheProgressWindowEndsTheDownload)
{
    Vexel::InstallCoreHooks(mContext);
    HttpReply stall = Answer("never");
    stall.mStallMs = 60000;
    mServer.Serve("/mc.md5", Answer(DigestOf("never")));
    mServer.Serve("/mc", stall);
    bool closed = false;
    mOnTick = [&] {
        if (!closed && mServer.Requests("/mc").size() == 1) {
            closed = true;
            mWindows.RequestClose(mState.mFrames[Vexel::_FRAME_PROGRESS]->mWindow);
        }
    };
    Vexel::CheckForUpdate(mContext);
    EXPECT_TRUE(closed);
    EXPECT_EQ(mCore.mExitState, Vexel::ExitState::_HANDOVER);
    EXPECT_EQ(TraceCount("[MC] MC download fail"), 0);
    EXPECT_FALSE(Vexel::FileExists(WideString(NewFile(DigestOf("never")))));
    EXPECT_EQ(Vexel::SharedDownloadSlot().mDownload, nullptr);
    EXPECT_FLOAT_EQ(Bar(), 0.9f);
    mServer.Stop();
}

TEST_F(SelfUpdateTest, DeleteCopyRemovesTheFileAndCarriesOnWhenItCannot)
{
    std::string copy = mDir.Write("work/game[x].exe", "copy");
    Vexel::DeleteCopy(mContext, WideString(copy));
    EXPECT_FALSE(Vexel::FileExists(WideString(copy)));
    Vexel::DeleteCopy(mContext, u"");
    // A directory is never taken for the copy: the attempts end after their time.
    std::filesystem::create_directories(Work() + "/dir");
    mRunningClock = true;
    Vexel::DeleteCopy(mContext, WideString(Work() + "/dir"));
    EXPECT_TRUE(std::filesystem::is_directory(Work() + "/dir"));
}

// The hand-over with real processes: an old and a new build of a display-less launcher, the new
// one and its digest published on a loopback server.
class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    void TearDown() override
    {
        for (pid_t pid : ProcessesStartedFrom(mOldPath))
            ::kill(pid, SIGKILL);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // This test's processes (adopted by it) whose first argument is path.
    static std::vector<pid_t> ProcessesStartedFrom(const std::string& path)
    {
        std::vector<pid_t> found;
        if (path.empty())
            return found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            pid_t pid = std::atoi(entry.path().filename().c_str());
            if (pid <= 0)
                continue;
            std::string cmdline = ReadFileBytes(entry.path().string() + "/cmdline");
            std::string status = ReadFileBytes(entry.path().string() + "/status");
            std::string parent = "PPid:\t" + std::to_string(::getpid()) + "\n";
            if (cmdline.substr(0, cmdline.find('\0')) == path && status.find(parent) != std::string::npos)
                found.push_back(pid);
        }
        return found;
    }

    std::string mOldPath;
};

TEST_F(HandOverTest, NewBuildReplacesTheOldOneThroughThreeProcesses)
{
    TempDir dir;
    std::string install = dir / "data/vexel/game";
    std::string built = ReadFileBytes(VEXEL_HANDOVER_LAUNCHER);
    ASSERT_FALSE(built.empty());
    // Two builds that differ: the same program with different data behind it, the new one carrying
    // a version above the build's.
    Vexel::ZipWriter image;
    Vexel::ByteBuffer resources;
    ASSERT_TRUE(image.Add(u"version", "99.0.1", 6) && image.Finish(resources));
    std::string oldBuild = built + "\nold build\n";
    std::string newBuild = built + "\nnew build with more bytes\n" + std::string(reinterpret_cast<const char*>(resources.Data()), resources.Size());
    std::string digest = DigestOf(newBuild);
    mOldPath = dir.Write("data/vexel/game/launcher", oldBuild);
    ASSERT_EQ(::chmod(mOldPath.c_str(), 0755), 0);
    std::string newFile = install + "/game[" + digest + "].exe";

    HttpTestServer server;
    server.Serve("/mc", Answer(newBuild));
    server.Serve("/mc.md5", Answer(digest));
    dir.Write("data/vexel/game/launcher.lua",
              "local L = _launcher\n"
              "L.appName = 'game'\n"
              "L.title = 'Game'\n"
              "print('cmd=[' .. L.cmd .. ']')\n"
              "local args = L.cmd\n"
              "if string.find(args, '/noshortcut', 1, true) then L.passArgs = '/noshortcut' end\n"
              "local at = string.find(args, '/copy ', 1, true)\n"
              "if at then L:copyTo(string.sub(args, at + 6)) end\n"
              "at = string.find(args, '/delete ', 1, true)\n"
              "if at then L:deleteFile(string.sub(args, at + 8)) end\n"
              "L:newFrameWin(6, 'Game', 0, 0, 325, 149, 1)\n"
              "L:addProgressBar(0, 19, 109, 288, 14, '', 0xffffff, 14, 1, '', '', 6)\n"
              "L:checkMC('" + server.Url("/mc") + "', '" + server.Url("/mc.md5") + "')\n");

    std::vector<std::string> environment = {"HOME=" + (dir / "home"), "XDG_DATA_HOME=" + (dir / "data"),
                                            "XDG_CONFIG_HOME=" + (dir / "config"), "VEXEL_TEST_TRUSTED_DIGEST=" + digest,
                                            "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string firstArgument = "/noshortcut";
    char* argv[] = {mOldPath.data(), firstArgument.data(), nullptr};
    std::string logPath = dir / "log.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, install.c_str());
    pid_t first = 0;
    ASSERT_EQ(::posix_spawn(&first, mOldPath.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFileBytes(logPath);

    // The third process is the updated program: it deleted the copy and runs on.
    std::string deleteLine = "cmd=[/noshortcut /delete " + newFile + "]";
    ASSERT_TRUE(WaitUntil([&] {
        return ReadFileBytes(logPath).find(deleteLine) != std::string::npos && !std::filesystem::exists(newFile)
            && ProcessesStartedFrom(mOldPath).size() == 1;
    })) << ReadFileBytes(logPath);
    std::string log = ReadFileBytes(logPath);
    EXPECT_NE(log.find("cmd=[/noshortcut]"), std::string::npos);
    EXPECT_NE(log.find("[MC] Local mc md5 " + DigestOf(oldBuild) + ", remote mc md5 " + digest), std::string::npos);
    EXPECT_NE(log.find("[MC] Save file to " + newFile + ", 1"), std::string::npos);
    EXPECT_NE(log.find("cmd=[/noshortcut /copy " + mOldPath + "]"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(mOldPath), newBuild);
    struct stat mode;
    ASSERT_EQ(::stat(mOldPath.c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0755u);
    EXPECT_EQ(server.Requests("/mc").size(), 1u);

    for (pid_t pid : ProcessesStartedFrom(mOldPath)) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace
} // namespace VexelTest
