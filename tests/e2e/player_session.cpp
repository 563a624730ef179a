#include "e2e/player_session.h"

#include "e2e/e2e_paths.h"

#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VexelTest {

namespace fs = std::filesystem;

namespace {

// The window manager of the run (if any) manages the display before the first launcher starts.
class WindowManagerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(StartWindowManager()) << "the window manager did not come up"; }
};

[[maybe_unused]] ::testing::Environment* const sWindowManager =
    ::testing::AddGlobalTestEnvironment(new WindowManagerEnvironment);

// Nothing listens on the loopback port: a socket of the test's own can take it.
bool PortFree(int port)
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0)
        return false;
    int yes = 1;
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(probe);
    return free;
}

} // namespace

void PlayerSession::SetUp()
{
    if (!_TRUSTS_EXAMPLE_KEY)
        GTEST_SKIP() << "this build does not trust the example key that signs the sample loader "
                        "(configure with -DVEXEL_TRUST_EXAMPLE_CA=ON)";
}

void PlayerSession::TearDown()
{
    EXPECT_EQ(mLauncher.ToolkitComplaints(), "");
}

void PlayerSession::StartSite(int port, long long throttle)
{
    SiteOptions options;
    options.mData = _DEMO_SITE_DATA;
    options.mLauncher = mLauncher.Program().string();
    options.mThrottle = throttle;
    options.mPassword = mPassword;
    // A fixed port may be held for a while by another run of these tests on the same machine: the
    // site says so, and the run waits until the port is free.
    const fs::path errors = mDir / "demo-site.err";
    bool started = false;
    Eventually([&]() {
        if (port != 0 && !PortFree(port))
            return false;
        std::size_t before = ReadFileBytes(errors).size();
        started = mSite.Start(mDir.Path().string(), options, port);
        return started || port == 0 || ReadFileBytes(errors).find("(is it in use?)", before) == std::string::npos;
    });
    ASSERT_TRUE(started) << (port != 0 && !PortFree(port) ? "127.0.0.1:" + std::to_string(port) + " stayed in use"
                                                           : ReadFileBytes(errors));
    // The launcher asks this site for the revocation list, whatever address the build names: it
    // carries the address in its trust settings, as an operator's branded program does. The site
    // reads the program when asked for it, so it offers the branded one.
    std::string error;
    ASSERT_TRUE(mLauncher.Brand({"--revocation-url", mSite.Url(_REVOCATION_LIST)}, error)) << error;
}

std::string PlayerSession::GameURL(const std::string& server)
{
    return HttpGet(mSite.Port(), "/login?user=tester&password=" + mPassword + "&server=" + server).mLocation;
}

std::string PlayerSession::Shot(const std::string& name)
{
    const char* output = std::getenv("VEXEL_TEST_OUTPUT");
    fs::path folder = output != nullptr ? fs::path(output) : mDir.Path();
    fs::create_directories(folder);
    std::string path = (folder / (name + ".png")).string();
    // A failed screenshot marks the test as failed, yet the path is still returned.
    EXPECT_TRUE(Screenshot(path));
    return path;
}

bool PlayerSession::WaitForColour(const XWindow& window, std::uint32_t colour, int count, const std::string& name)
{
    // Every try overwrites the same picture, so the file left behind shows the last look.
    return Eventually([&]() {
        Picture picture;
        return picture.Load(Shot(name)) &&
               picture.Count(window.mX, window.mY, window.mWidth, window.mHeight, colour) >= count;
    });
}

XWindow PlayerSession::MainWindow()
{
    XWindow largest;
    // Login windows are excluded by their exact size. With no match the result keeps id 0, which
    // callers poll for.
    for (const XWindow& window : VisibleWindows(mLauncher.Process().Pid()))
        if (window.mWidth * window.mHeight > largest.mWidth * largest.mHeight &&
            !(window.mWidth == _LAUNCHER_WIDTH && window.mHeight == _LAUNCHER_HEIGHT))
            largest = window;
    return largest;
}

bool PlayerSession::WaitForLoginWindow(XWindow& login)
{
    pid_t pid = mLauncher.Process().Pid();
    return Eventually([&]() { return (login = FindWindow(pid, _LAUNCHER_WIDTH, _LAUNCHER_HEIGHT)).mId != 0; });
}

XWindow QuestionBox(pid_t pid, unsigned long besides)
{
    for (const XWindow& window : VisibleWindows(pid))
        if (window.mId != besides && window.mWidth < 600 && window.mHeight < 300)
            return window;
    return XWindow();
}

void Answer(const XWindow& box, bool yes)
{
    // For a box 400 wide at x 100, No is clicked at 200 and Yes at 400, both 16 pixels above the
    // bottom edge.
    Click(box.mX + (yes ? box.mWidth * 3 / 4 : box.mWidth / 4), box.mY + box.mHeight - 16);
}

} // namespace VexelTest
