// The launcher's start against the demo site, before any page: the install-channel report and the
// self-update check.
#include "e2e/demo_site_run.h"
#include "e2e/e2e_paths.h"
#include "e2e/launcher_run.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace VexelTest {
namespace {

TEST(LauncherStartup, ReportsItsChannelAndFindsItselfUpToDate)
{
    TempDir dir;
    LauncherRun launcher(dir.Path() / "home", "Game_demo");
    DemoSiteRun site;
    SiteOptions options;
    options.mData = _DEMO_SITE_DATA;
    options.mLauncher = launcher.Program().string();
    ASSERT_TRUE(site.Start(dir.Path().string(), options));
    ASSERT_TRUE(launcher.Start(site.Url(""), {"--headless"}));
    ASSERT_TRUE(launcher.WaitForTrace("[MC] Show frame window")) << launcher.Trace();
    // The channel code is the program name's part before "_"; the report goes before the update check.
    // Trace lines keep an address's names, never its values.
    EXPECT_TRUE(launcher.TraceHas("[MC] Report to url " + site.Url("/channel.html?eno=…&mac=…"))) << launcher.Trace();
    EXPECT_TRUE(launcher.TraceHas("[MC] Add page at: " + site.Url("/login.html?eno=…&mac=…"))) << launcher.Trace();
    std::vector<std::string> records = site.Records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                            [](const std::string& line) { return line.rfind("channel eno=Game mac=", 0) == 0; }));
    // The site offers this very program: the digests agree and nothing is downloaded.
    std::string digest = HttpGet(site.Port(), "/mc/vexel-launcher.md5").mBody;
    EXPECT_TRUE(launcher.TraceHas("[MC] Local mc md5 " + digest + ", remote mc md5 " + digest)) << launcher.Trace();
    EXPECT_FALSE(site.Answered("/mc/vexel-launcher "));
    launcher.Stop();
    EXPECT_EQ(launcher.Process().ExitCode(), 0);
    EXPECT_EQ(launcher.ToolkitComplaints(), "");
}

} // namespace
} // namespace VexelTest
