// The skin as pictures: `vexel-launcher --check --render OUT` on the built-in script and skin, and
// skin images too large to decode.
#include "launcher/check/launcher_check.h"
#include "support/test_support.h"
#include "ui/paint/image_loader.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace VexelTest;

namespace {

// A size of 0 x 0 means the file could not be read as a picture.
struct Picture {
    int mWidth = 0, mHeight = 0;
    Vexel::_dword mCentre = 0;  // ARGB at the middle
};

// Cairo returns a surface object even when the file is missing or damaged and reports the failure
// in its status. The picture then keeps its zero size, so the caller's size checks fail and no
// pixel is read. The error surface is destroyed like a good one.
Picture ReadPng(const std::filesystem::path& path)
{
    Picture picture;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        picture.mWidth = cairo_image_surface_get_width(surface);
        picture.mHeight = cairo_image_surface_get_height(surface);
        // Rows are stepped by the stride, which may be larger than the width times four. For a
        // 1242 x 782 picture this reads row 391, column 621.
        const unsigned char* row = cairo_image_surface_get_data(surface) +
                                   cairo_image_surface_get_stride(surface) * (picture.mHeight / 2);
        picture.mCentre = reinterpret_cast<const Vexel::_dword*>(row)[picture.mWidth / 2];
    }
    cairo_surface_destroy(surface);
    return picture;
}

} // namespace

TEST(SkinRender, TheCheckWritesTheMainWindowAndEveryFrameAsPictures)
{
    TempDir dir;
    // The directory does not exist yet; the check has to create it before it can write the
    // pictures.
    std::filesystem::path out = dir.Path() / "skin";
    Vexel::LauncherCheckOptions options;
    options.mRenderDirectory = Wide(out.string()).c_str();
    Vexel::LauncherCheckReport report = Vexel::RunLauncherCheck(u"", options);
    EXPECT_EQ(report.mExitCode, 0) << report.mErrors;
    EXPECT_EQ(report.mErrors, "");

    Picture main = ReadPng(out / "main.png");
    EXPECT_EQ(main.mWidth, 1350) << "the configured size";
    EXPECT_EQ(main.mHeight, 850);
    // All four bytes at 0xFF are opaque white.
    EXPECT_EQ(main.mCentre, 0xFFFFFFFFu) << "the client area";
    struct Expected {
        const char* mFile;
        int mWidth, mHeight;
    };
    // The sizes are those of each frame, independent of the main window's 1350 x 850. The number
    // in a file name is the frame's index, so the list goes from 2 to 4 where the script makes no
    // frame.
    for (const Expected& frame : {Expected{"frame0-launcher.png", 1242, 782}, Expected{"frame1-server.png", 299, 66},
                                  Expected{"frame2-boss-key.png", 349, 164}, Expected{"frame4-plugin.png", 356, 238},
                                  Expected{"frame5-plugin-done.png", 356, 238}, Expected{"frame6-progress.png", 325, 149}}) {
        Picture picture = ReadPng(out / frame.mFile);
        EXPECT_EQ(picture.mWidth, frame.mWidth) << frame.mFile;
        EXPECT_EQ(picture.mHeight, frame.mHeight) << frame.mFile;
        // The shift leaves the alpha byte. A frame that was created but not painted would be
        // transparent in the middle and give 0 here.
        EXPECT_EQ(picture.mCentre >> 24, 0xFFu) << frame.mFile << " is drawn";
        EXPECT_NE(report.mRendered.find(frame.mFile), std::string::npos) << report.mRendered;
    }
    EXPECT_FALSE(std::filesystem::exists(out / "frame3-confirm.png")) << "the script makes no frame 3";

    // A place that cannot take the pictures is an error naming it.
    std::filesystem::path blocked = dir.Path() / "file";
    { std::ofstream(blocked) << "x"; }
    // The parent of this path is a regular file, so the directory cannot be created. Unlike the
    // first run, this one must end with exit code 1 and give the path in its errors.
    options.mRenderDirectory = Wide((blocked / "skin").string()).c_str();
    report = Vexel::RunLauncherCheck(u"", options);
    EXPECT_EQ(report.mExitCode, 1);
    EXPECT_NE(report.mErrors.find((blocked / "skin").string()), std::string::npos) << report.mErrors;
}

TEST(SkinRender, ASkinImageTooLargeToDecodeIsRefusedAndNamed)
{
    LogCapture log;
    // The refusal is a null image, the same result that other callers see for a missing one, so
    // the log line is what tells the two apart.
    EXPECT_EQ(Vexel::LoadResourceImage(u"huge.png"), nullptr);
    EXPECT_TRUE(log.TraceContains("[MC] Image resource huge.png is larger than 8192 x 8192 pixels or 256 MiB decoded"));
}
