// Pictures for drawing tests: solid blocks of one colour, so a pixel read back names what was drawn.
#pragma once

#include "ui/window_system/image.h"

#include <memory>

namespace VexelTest {

// An opaque width x height picture of the colour 0xRRGGBB.
inline Vexel::ImagePtr Solid(int width, int height, Vexel::_dword rgb)
{
    auto image = std::make_shared<Vexel::Image>(width, height);
    for (int i = 0; i < width * height; i++)
        image->Pixels()[i] = 0xFF000000u | rgb;
    return image;
}

// The colour of an opaque pixel, 0xRRGGBB.
inline Vexel::_dword Rgb(const Vexel::Image& image, int x, int y)
{
    return image.Pixel(x, y) & 0xFFFFFF;
}

} // namespace VexelTest
