// The sample game loader drawing into a real X11 window (run under xvfb-run; skipped without a
// display).
#include "sdk/vexel_loader.h"

// Google Test before Xlib, whose macros (None, Bool, ...) would clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string _SAMPLE = std::string(VEXEL_SAMPLE_LOADERS) + "/libsample_loader.so";

class SampleLoaderWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDisplay = XOpenDisplay(nullptr);
        if (mDisplay == nullptr)
            GTEST_SKIP() << "no X display";
        mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 320, 240, 0, 0, 0);
        // What the game draws before the window is viewable is lost: wait for the server's first
        // expose.
        XSelectInput(mDisplay, mWindow, ExposureMask);
        XMapWindow(mDisplay, mWindow);
        XEvent exposed;
        XWindowEvent(mDisplay, mWindow, ExposureMask, &exposed);
        mModule = dlopen(_SAMPLE.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(mModule, nullptr) << dlerror();
        mCreate = reinterpret_cast<VexelCreateFunction>(dlsym(mModule, "_VexelCreate"));
        mSetup = reinterpret_cast<VexelSetupFunction>(dlsym(mModule, "_VexelSetup"));
        mUpdate = reinterpret_cast<VexelUpdateFunction>(dlsym(mModule, "_VexelUpdate"));
        mRender = reinterpret_cast<VexelRenderFunction>(dlsym(mModule, "_VexelRender"));
        mMessage = reinterpret_cast<VexelMessageFunction>(dlsym(mModule, "_VexelMessage"));
        mDelete = reinterpret_cast<VexelDeleteFunction>(dlsym(mModule, "_VexelDelete"));
        ASSERT_TRUE(mCreate && mSetup && mUpdate && mRender && mMessage && mDelete);
    }

    void TearDown() override
    {
        if (mModule != nullptr)
            dlclose(mModule);
        if (mDisplay != nullptr) {
            XDestroyWindow(mDisplay, mWindow);
            XCloseDisplay(mDisplay);
        }
    }

    // The window's pixels as 0xRRGGBB values.
    std::vector<unsigned long> Picture()
    {
        XSync(mDisplay, False);
        XImage* image = XGetImage(mDisplay, mWindow, 0, 0, 320, 240, AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        for (int y = 0; image != nullptr && y < 240; y++)
            for (int x = 0; x < 320; x++)
                pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        if (image != nullptr)
            XDestroyImage(image);
        return pixels;
    }

    // The window's pixels once they show what shown looks for: the game draws over a connection of
    // its own, so its picture is there when the server has taken those requests, not at once.
    template <typename Shown>
    std::vector<unsigned long> PictureWhen(Shown shown)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<unsigned long> pixels = Picture();
        while (!shown(pixels) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pixels = Picture();
        }
        return pixels;
    }

    Display* mDisplay = nullptr;
    Window mWindow = 0;
    void* mModule = nullptr;
    VexelCreateFunction mCreate = nullptr;
    VexelSetupFunction mSetup = nullptr;
    VexelUpdateFunction mUpdate = nullptr;
    VexelRenderFunction mRender = nullptr;
    VexelMessageFunction mMessage = nullptr;
    VexelDeleteFunction mDelete = nullptr;
};

} // namespace

TEST_F(SampleLoaderWindowTest, DrawsAnAnimatedSceneInTheSkyColourItWasGiven)
{
    ASSERT_NE(mCreate(mWindow, u"", u"", u"", 1), 0);
    EXPECT_EQ(mCreate(mWindow, u"", u"", u"", 1), 0) << "one game at a time";
    mSetup(u"sky", u"0x204060");
    mSetup(u"player", u"tester");
    ASSERT_NE(mUpdate(mWindow, 16), 0);
    mRender(mWindow);
    auto mostlySky = [](const std::vector<unsigned long>& pixels) {
        std::size_t sky = 0;
        for (unsigned long pixel : pixels)
            sky += pixel == 0x204060;
        return sky > pixels.size() / 2;
    };
    std::vector<unsigned long> first = PictureWhen(mostlySky);
    ASSERT_EQ(first.size(), 320u * 240u);
    EXPECT_TRUE(mostlySky(first));
    EXPECT_NE(first[235 * 320 + 3], 0x204060u) << "the ground";

    mUpdate(mWindow, 400);
    mRender(mWindow);
    EXPECT_NE(PictureWhen([&](const std::vector<unsigned long>& pixels) { return pixels != first; }), first)
        << "the stars moved";

    EXPECT_EQ(mMessage(mWindow, 6, 0, 0), 0);
    EXPECT_EQ(mUpdate(mWindow, 16), 0) << "paused without the focus";
    EXPECT_EQ(mMessage(mWindow, 6, 1, 0), 0);
    EXPECT_EQ(mMessage(mWindow, 1024, 0, 0), 2);
    EXPECT_EQ(mMessage(mWindow, 513, 0, (5 << 16) | 5), 0) << "no star in the corner";
    EXPECT_EQ(mMessage(mWindow, 1091, 1, 0), 1);
    mDelete(mWindow);
    EXPECT_EQ(mMessage(mWindow, 1024, 0, 0), 0) << "no game after delete";
}

TEST_F(SampleLoaderWindowTest, RunsWithoutAWindow)
{
    ASSERT_NE(mCreate(0, u"", u"", u"", 1), 0);
    mSetup(u"stars", u"3");
    EXPECT_NE(mUpdate(0, 16), 0);
    mRender(0);
    EXPECT_EQ(mMessage(0, 1024, 0, 0), 1);
    mDelete(0);
}
