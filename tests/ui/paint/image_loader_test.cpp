#include "ui/paint/image_loader.h"
#include "ui/skin/window_region.h"

#include <cairo.h>
#include <zlib.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A width x height PNG, opaque red with a half-transparent blue top-left pixel.
std::string MakePng(int width, int height, cairo_format_t format)
{
    cairo_surface_t* surface = cairo_image_surface_create(format, width, height);
    cairo_t* context = cairo_create(surface);
    cairo_set_source_rgb(context, 1, 0, 0);
    cairo_paint(context);
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(context, 0, 0, 1, 0.5);
    cairo_rectangle(context, 0, 0, 1, 1);
    cairo_fill(context);
    cairo_destroy(context);
    std::string bytes;
    cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

} // namespace

TEST(ImageLoader, DecodesPngIntoPremultipliedArgb)
{
    std::string png = MakePng(3, 2, CAIRO_FORMAT_ARGB32);
    Vexel::ImagePtr image = Vexel::DecodeImage(png.data(), Vexel::_dword(png.size()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 3);
    EXPECT_EQ(image->Height(), 2);
    EXPECT_EQ(image->Pixel(2, 1), 0xFFFF0000u);
    EXPECT_EQ(image->Pixel(0, 0) >> 24, 0x80u);
    EXPECT_EQ(image->Pixel(0, 0) & 0xFFFFFF, 0x000080u) << "colour premultiplied by its alpha";

    std::string opaque = MakePng(2, 2, CAIRO_FORMAT_RGB24);
    image = Vexel::DecodeImage(opaque.data(), Vexel::_dword(opaque.size()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Pixel(1, 1), 0xFFFF0000u) << "a picture without alpha comes out opaque";
}

TEST(ImageLoader, DamagedOrMissingPicturesAreNull)
{
    std::string png = MakePng(4, 4, CAIRO_FORMAT_ARGB32);
    for (std::size_t size : {std::size_t(0), std::size_t(8), png.size() / 2, png.size() - 13})
        EXPECT_EQ(Vexel::DecodeImage(png.data(), Vexel::_dword(size)), nullptr) << size;
    std::string text = "GIF89a not a png";
    EXPECT_EQ(Vexel::DecodeImage(text.data(), Vexel::_dword(text.size())), nullptr);
    EXPECT_EQ(Vexel::LoadResourceImage(u""), nullptr);
    EXPECT_EQ(Vexel::LoadResourceImage(u"no-such-picture.png"), nullptr) << "the test program has no resources";
}

namespace {

// A region block as GetRegionData writes it: the header (size, type, count, bytes of rectangles,
// bounds) and the rectangles.
std::string Region(std::uint32_t count, std::initializer_list<std::int32_t> numbers, std::uint32_t type = 1)
{
    std::string bytes;
    auto put = [&bytes](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(char((value >> shift) & 0xFF));
    };
    for (std::uint32_t value : {32u, type, count, std::uint32_t(numbers.size() * 4), 0u, 0u, 0u, 0u})
        put(value);
    for (std::int32_t number : numbers)
        put(std::uint32_t(number));
    return bytes;
}

} // namespace

TEST(WindowRegion, ReadsRectanglesAndRefusesDamagedData)
{
    Vexel::Array<Vexel::WindowRect> rects;
    std::string good = Region(2, {0, 0, 10, 5, -2, 5, 12, 20});
    ASSERT_TRUE(Vexel::ParseRegionData(good.data(), Vexel::_dword(good.size()), rects));
    ASSERT_EQ(rects.Length(), 2u);
    EXPECT_EQ(rects[1], (Vexel::WindowRect{-2, 5, 12, 20}));

    std::string empty = Region(0, {});
    EXPECT_TRUE(Vexel::ParseRegionData(empty.data(), Vexel::_dword(empty.size()), rects));
    EXPECT_EQ(rects.Length(), 0u);

    std::string wrongHeaderSize = good;
    wrongHeaderSize[0] = 40;
    const std::string damaged[] = {
        good.substr(0, 31),                      // header cut short
        good.substr(0, good.size() - 1),         // last rectangle cut short
        good + "x",                              // bytes after the last rectangle
        Region(0xFFFFFFFFu, {0, 0, 1, 1}),       // a count far beyond the data
        Region(1, {10, 0, 5, 5}),                // right before left
        Region(1, {INT32_MIN, 0, 20, 5}),        // wider than an int can say
        wrongHeaderSize,
        Region(1, {0, 0, 1, 1}, 2),              // a type other than rectangles
    };
    for (const std::string& bytes : damaged) {
        rects.Append(Vexel::WindowRect{1, 1, 2, 2});
        EXPECT_FALSE(Vexel::ParseRegionData(bytes.data(), Vexel::_dword(bytes.size()), rects));
        EXPECT_EQ(rects.Length(), 0u) << "nothing half-read is left behind";
    }
}

namespace {

// A GIF of two 1 x 1 frames, black then white, shown 100 ms and 200 ms.
std::string TwoFrameGif()
{
    const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,        // screen 1 x 1, 2-colour table
        0, 0, 0, 0xFF, 0xFF, 0xFF,                                   // black, white
        0x21, 0xF9, 4, 0, 10, 0, 0, 0,                               // 100 ms
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,        // pixel of colour 0
        0x21, 0xF9, 4, 0, 20, 0, 0, 0,                               // 200 ms
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,        // pixel of colour 1
        0x3B,
    };
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

void PutBig(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((value >> shift) & 0xFF));
}

// A PNG whose header claims width x height; its data is a few bytes, far from the picture.
std::string ClaimedPng(std::uint32_t width, std::uint32_t height)
{
    std::string png = "\x89PNG\r\n\x1a\n";
    auto chunk = [&png](const char* type, const std::string& data) {
        PutBig(png, std::uint32_t(data.size()));
        std::string body = std::string(type, 4) + data;
        png += body;
        PutBig(png, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string header;
    PutBig(header, width);
    PutBig(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    chunk("IHDR", header);
    chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    chunk("IEND", "");
    return png;
}

} // namespace

TEST(ImageLoader, AnimationsGiveEveryFrameWithItsDelay)
{
    std::string gif = TwoFrameGif();
    Vexel::Array<Vexel::AnimationFrame> frames = Vexel::DecodeAnimation(gif.data(), Vexel::_dword(gif.size()));
    ASSERT_EQ(frames.Length(), 2u);
    EXPECT_EQ(frames[0].mImage->Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(frames[0].mDelay, 100);
    EXPECT_EQ(frames[1].mImage->Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(frames[1].mDelay, 200);
    Vexel::ImagePtr still = Vexel::DecodeImage(gif.data(), Vexel::_dword(gif.size()));
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->Pixel(0, 0), 0xFF000000u) << "a still picture of an animation is its first frame";

    std::string png = MakePng(2, 2, CAIRO_FORMAT_ARGB32);
    frames = Vexel::DecodeAnimation(png.data(), Vexel::_dword(png.size()));
    ASSERT_EQ(frames.Length(), 1u) << "a still picture is one frame";
    EXPECT_EQ(Vexel::DecodeAnimation(gif.data(), 20).Length(), 0u) << "a GIF cut short";
}

TEST(ImageLoader, PicturesBeyondTheLimitsAreRefusedBeforeTheyAreDecoded)
{
    std::string wide = ClaimedPng(8193, 1);
    EXPECT_EQ(Vexel::DecodeImage(wide.data(), Vexel::_dword(wide.size())), nullptr);
    // 20000 x 20000 would take 1.6 GB; refused from its header.
    std::string huge = ClaimedPng(20000, 20000);
    EXPECT_EQ(Vexel::DecodeImage(huge.data(), Vexel::_dword(huge.size())), nullptr);
    EXPECT_EQ(Vexel::DecodeAnimation(huge.data(), Vexel::_dword(huge.size())).Length(), 0u);

    std::string widest = MakePng(8192, 1, CAIRO_FORMAT_ARGB32);
    Vexel::ImagePtr image = Vexel::DecodeImage(widest.data(), Vexel::_dword(widest.size()));
    ASSERT_NE(image, nullptr) << "the limit itself is allowed";
    EXPECT_EQ(image->Width(), 8192);
}
