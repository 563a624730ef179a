// Browser plug-in checks, the installer started only when trusted, and the hall download.
#include "launcher/duties_fixture.h"

#include "launcher/core/launcher_duties.h"
#include "platform/file.h"
#include "platform/key_store.h"
#include "trust/downloaded_program.h"

namespace VexelTest {
namespace {

using PluginInstallTest = DutiesTest;

TEST_F(PluginInstallTest, PresenceFollowsInstallerFileAndRegistration)
{
    // Nothing to install from and nothing downloaded: there is nothing to offer.
    EXPECT_TRUE(Vexel::NpapiPluginPresent());
    EXPECT_TRUE(Vexel::ActiveXPluginPresent());

    // The working directory is the fixture's work folder, so this is the installer the checks look
    // for. Its presence alone turns both answers from present to missing.
    mDir.Write("work/vexelsetup.exe", "installer");
    EXPECT_FALSE(Vexel::NpapiPluginPresent());
    EXPECT_FALSE(Vexel::ActiveXPluginPresent());

    mDir.Write("data/Vexel/npvexelgame.dll", "npapi");
    mDir.Write("data/Vexel/vexelgame.ocx", "activex");
    EXPECT_FALSE(Vexel::NpapiPluginPresent());
    // The plug-in file without its registration still counted as missing. The NPAPI check needs
    // this one key under the current user, while the ActiveX check needs three keys under the
    // classes root, so the two answers change at different times.
    ASSERT_TRUE(Vexel::CreateKey(Vexel::KeyRoot::_CURRENT_USER,
                                 u"SOFTWARE\\MozillaPlugins\\@vexel3d.example/VexelGame,version=1.0.0.1"));
    EXPECT_TRUE(Vexel::NpapiPluginPresent());
    EXPECT_FALSE(Vexel::ActiveXPluginPresent());
    for (const char16_t* key : {u"CLSID\\{B2E8D85E-C0C5-48DF-8DBC-1359B339AE32}\\InprocServer32",
                                u"CLSID\\{7F2F0427-C756-4B4A-A14D-27C2CCEEF130}\\InprocServer32",
                                u"TypeLib\\{32B34856-4FE5-44C6-888B-3C111AB18606}\\1.0"})
        ASSERT_TRUE(Vexel::CreateKey(Vexel::KeyRoot::_CLASSES_ROOT, key));
    EXPECT_TRUE(Vexel::ActiveXPluginPresent());
    // A build without the plug-ins' resources installs nothing.
    Vexel::InstallNpapiPlugin();
    Vexel::InstallActiveXPlugin();
    // The unchanged bytes show that the two calls above did not write over an existing plug-in.
    EXPECT_EQ(ReadFileBytes(DataHome() + "/Vexel/npvexelgame.dll"), "npapi");
}

TEST_F(PluginInstallTest, UntrustedInstallerIsDeletedInsteadOfStarted)
{
    mState.mPluginURL = u"http://127.0.0.1:1/setup";
    mDir.Write("work/vexelsetup.exe", "installer");
    EXPECT_FALSE(Vexel::RunPluginSetup(mContext));
    // Deleting matters beyond this call: as the first test shows, a file left here would make the
    // presence checks report the plug-ins as missing again.
    EXPECT_FALSE(Vexel::FileExists(u"vexelsetup.exe"));
    EXPECT_EQ(TraceCount("[MC] Deleted vexelsetup.exe: the program carries no trusted signature"), 1);
}

// The installer runs as the player from the checked bytes; its exit status is the answer, also
// when the file was swapped after the check.
TEST_F(PluginInstallTest, InstallerExitStatusDecidesInstalled)
{
    // Accepts any bytes so that the scripts below get to run. The check is set for the whole
    // process, so it has to be put back at the end, or later tests would run with it.
    Vexel::SetDownloadedProgramCheck([](const Vexel::ByteBuffer&) { return true; });
    mState.mPluginURL = u"http://127.0.0.1:1/setup";
    // The first script ends with 0 only when its first argument is -s and touch succeeds, so it
    // checks the silent switch too; the file "ran" proves that it was started.
    struct Case {
        const char* mScript;
        bool mInstalled;
    } cases[] = {
        {"#!/bin/sh\n[ \"$1\" = -s ] && touch ran\n", true},
        {"#!/bin/sh\nexit 1\n", false},  // failed or cancelled
    };
    for (const Case& c : cases) {
        mDir.Write("work/vexelsetup.exe", c.mScript);
        // Without clearing, a trace from one case would count in the next.
        mLog.Clear();
        EXPECT_EQ(Vexel::RunPluginSetup(mContext), c.mInstalled) << c.mScript;
        EXPECT_EQ(TraceCount("[MC] The plug-in installer ended with 1: nothing was installed"), c.mInstalled ? 0 : 1);
    }
    EXPECT_TRUE(Vexel::FileExists(u"ran"));
    Vexel::SetDownloadedProgramCheck(nullptr);
}

TEST_F(PluginInstallTest, HallDownloadIsSavedAndRefusedWhenUntrusted)
{
    HttpTestServer server;
    server.Serve("/hall", Answer("hall program"));
    mState.mHallURL = WideString(server.Url("/hall"));
    // A left-over from an earlier download has to go as soon as a new one starts, before the first
    // byte arrives; otherwise it could be taken for the new program.
    mDir.Write("work/hall.exe", "stale");
    EXPECT_FALSE(Vexel::PollHallDownload());
    Vexel::StartHallDownload(mContext);
    EXPECT_FALSE(Vexel::FileExists(u"hall.exe"));
    EXPECT_EQ(TraceCount("[MC] Start download hall from " + server.Url("/hall")), 1);
    // The poll itself does the saving, so it has to be called inside the wait. The poll that
    // traces the save also judges the program: once the trace is there, the file is already
    // deleted and the answer was still false.
    ASSERT_TRUE(WaitUntil([&] {
        EXPECT_FALSE(Vexel::PollHallDownload());
        return TraceCount("[MC] Save file to hall.exe, 1") == 1;
    }));
    EXPECT_FALSE(Vexel::FileExists(u"hall.exe"));
    EXPECT_EQ(TraceCount("[MC] Deleted hall.exe"), 1);
    EXPECT_FALSE(Vexel::PollHallDownload());
}

} // namespace
} // namespace VexelTest
