// A player at the launcher on the X display, against the demo site: the fixture of the end-to-end
// runs that start the launcher with a site of their own, look at what the screen shows and answer
// the launcher's questions.
#pragma once

#include "e2e/demo_site_run.h"
#include "e2e/launcher_run.h"
#include "e2e/login_page.h"
#include "e2e/x_display.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace VexelTest {

// The sample game's sky on the demo's first and second server, and the loading screen.
inline constexpr std::uint32_t _SKY_1 = 0x101830, _SKY_2 = 0x402050, _LOADING = 0x111111;
inline constexpr std::uint32_t _PAGE_BORDER = 0x806142, _STAR = 0xFFD94C;
// Where the demo site serves the loaders' revocation list.
inline const std::string _REVOCATION_LIST = "/loader/revoked.lst";

class PlayerSession : public ::testing::Test {
protected:
    // Skips where the build does not trust the key that signs the sample loader.
    void SetUp() override;
    // Fails the test on a warning or critical of the toolkit in the launcher's standard error.
    void TearDown() override;

    // Starts the demo site and brands the launcher to fetch the loaders' revocation list from it.
    void StartSite(int port = 0, long long throttle = 0);
    // Logs the demo player in outside the launcher and gives the game page's address.
    std::string GameURL(const std::string& server);
    // Screenshots stay for a person to look at in VEXEL_TEST_OUTPUT (CTest sets it), else they go
    // with the test's directory.
    std::string Shot(const std::string& name);
    // Waits until the screen shows at least count pixels of the colour in the window's area.
    bool WaitForColour(const XWindow& window, std::uint32_t colour, int count, const std::string& name);
    // The main window: the largest visible window of the launcher that is not the login window.
    XWindow MainWindow();
    // Waits for the launcher's login window.
    bool WaitForLoginWindow(XWindow& login);

    TempDir mDir;
    // The demo player's password, which the login page offers.
    std::string mPassword = "demo";
    LauncherRun mLauncher{mDir.Path() / "home", "vexeldemo"};
    DemoSiteRun mSite;
};

// The question box: the launcher's one visible window that is not the given one.
XWindow QuestionBox(pid_t pid, unsigned long besides);
// Its answers, "No" on the left half and "Yes" on the right, along the bottom.
void Answer(const XWindow& box, bool yes);

} // namespace VexelTest
