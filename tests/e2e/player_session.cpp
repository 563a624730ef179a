#include "e2e/player_session.h"

#include "e2e/e2e_paths.h"

#include <cstdlib>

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
    ASSERT_TRUE(mSite.Start(mDir.Path().string(), options, port)) << ReadFileBytes(mDir / "demo-site.err");
}

std::string PlayerSession::GameURL(const std::string& server)
{
    return HttpGet(mSite.Port(), "/login?user=tester&password=demo&server=" + server).mLocation;
}

std::string PlayerSession::Shot(const std::string& name)
{
    const char* output = std::getenv("VEXEL_TEST_OUTPUT");
    fs::path folder = output != nullptr ? fs::path(output) : mDir.Path();
    fs::create_directories(folder);
    std::string path = (folder / (name + ".png")).string();
    EXPECT_TRUE(Screenshot(path));
    return path;
}

bool PlayerSession::WaitForColour(const XWindow& window, std::uint32_t colour, int count, const std::string& name)
{
    return Eventually([&]() {
        Picture picture;
        return picture.Load(Shot(name)) &&
               picture.Count(window.mX, window.mY, window.mWidth, window.mHeight, colour) >= count;
    });
}

XWindow PlayerSession::MainWindow()
{
    XWindow largest;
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
    Click(box.mX + (yes ? box.mWidth * 3 / 4 : box.mWidth / 4), box.mY + box.mHeight - 16);
}

} // namespace VexelTest
