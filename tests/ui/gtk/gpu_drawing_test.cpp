// What decides the browser's compositing: the test display (Xvfb) offers no direct rendering, so
// its programs draw in software whatever the machine has, and software GL asked for by the
// environment wins over any device.
#include "ui/gtk/gpu_drawing.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would change its names.
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

using namespace Vexel;

namespace {

class GpuDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(mDisplay, nullptr) << "no X display";
        if (const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE"))
            mSaved = software;
        unsetenv("LIBGL_ALWAYS_SOFTWARE");
    }
    void TearDown() override
    {
        if (!mSaved.empty())
            setenv("LIBGL_ALWAYS_SOFTWARE", mSaved.c_str(), 1);
        else
            unsetenv("LIBGL_ALWAYS_SOFTWARE");
        if (mDisplay != nullptr)
            XCloseDisplay(mDisplay);
    }

    Display* mDisplay = nullptr;
    std::string mSaved;
};

TEST_F(GpuDrawingTest, AVirtualDisplayDrawsInSoftware)
{
    std::string why;
    EXPECT_FALSE(DisplayDrawsWithGpu(mDisplay, why));
    EXPECT_TRUE(why == "the system has no graphics device" || why == "the display offers no direct rendering") << why;
}

TEST_F(GpuDrawingTest, SoftwareGlAskedForWinsAndZeroDoesNotAsk)
{
    std::string why;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    EXPECT_FALSE(DisplayDrawsWithGpu(mDisplay, why));
    EXPECT_EQ(why, "LIBGL_ALWAYS_SOFTWARE is set");
    setenv("LIBGL_ALWAYS_SOFTWARE", "0", 1);
    DisplayDrawsWithGpu(mDisplay, why);
    EXPECT_NE(why, "LIBGL_ALWAYS_SOFTWARE is set");
}

} // namespace
