// One running launcher per appName and user: a second start, under another file name, hands its
// command line to the running one and ends with 0, through the session bus where one runs and
// through the lock file where none does.
#include "e2e/child_process.h"
#include "e2e/demo_site_run.h"
#include "e2e/e2e_paths.h"
#include "e2e/launcher_run.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace VexelTest {
namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SiteOptions options;
        options.mData = _DEMO_SITE_DATA;
        options.mLauncher = mFirst.Program().string();
        ASSERT_TRUE(mSite.Start(mDir.Path().string(), options));
    }

    // The first start runs; the second hands "again 2" over and ends with 0.
    void SecondStartHandsOver(const std::vector<std::string>& mode)
    {
        ASSERT_TRUE(mFirst.Start(mSite.Url(""), mode)) << mFirst.Trace();
        ASSERT_TRUE(mFirst.WaitForTrace("[MC] Show frame window")) << mFirst.Trace();
        std::vector<std::string> arguments = mode;
        arguments.insert(arguments.end(), {"again", "2"});
        ASSERT_TRUE(mSecond.Start(mSite.Url(""), arguments));
        ASSERT_TRUE(mSecond.Process().WaitForExit()) << mSecond.Trace();
        EXPECT_EQ(mSecond.Process().ExitCode(), 0) << mSecond.Trace();
        EXPECT_TRUE(mSecond.TraceHas("runs already: the command line went to it")) << mSecond.Trace();
        // Both runs write one trace file (one home): the update check ran once, in the first.
        EXPECT_EQ(mFirst.TraceCount("[MC] Local mc md5"), 1) << mFirst.Trace();
        EXPECT_TRUE(mFirst.WaitForTrace("[MC] A second start handed over its command line: again 2")) << mFirst.Trace();
        EXPECT_TRUE(mFirst.Running());
        mFirst.Stop();
        EXPECT_EQ(mFirst.Process().ExitCode(), 0);
    }

    TempDir mDir;
    DemoSiteRun mSite;
    // One player, one game, two downloaded files of it.
    LauncherRun mFirst{mDir.Path() / "home", "Game_demo"};
    LauncherRun mSecond{mDir.Path() / "home", "Game_demo (1)"};
};

TEST_F(SingleInstanceTest, WithoutASessionBusTheLockFileSettlesIt)
{
    SecondStartHandsOver({"--headless"});
}

TEST_F(SingleInstanceTest, OnTheSessionBusTheNameSettlesIt)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    // A bus of this test's own.
    ChildProcess bus;
    fs::path address = mDir.Path() / "bus-address";
    ASSERT_TRUE(bus.Start({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, mDir.Path().string(), {},
                          address.string(), (mDir.Path() / "bus.err").string()));
    ASSERT_TRUE(Eventually([&] { return ReadFileBytes(address.string()).find('\n') != std::string::npos; }));
    std::string text = ReadFileBytes(address.string());
    for (LauncherRun* run : {&mFirst, &mSecond})
        run->SetEnvironment("DBUS_SESSION_BUS_ADDRESS", text.substr(0, text.find('\n')));
    fs::path lock = LauncherRun::RuntimeDirectory() / "vexel/vexeldemo.lock";
    fs::remove(lock);
    SecondStartHandsOver({});
    EXPECT_FALSE(fs::exists(lock)) << "the bus, not the lock file";
    bus.Stop();
}

} // namespace
} // namespace VexelTest
