// Reads arbitrary bytes as region data: every rectangle taken must lie inside the input, and a
// refused input leaves no rectangles behind.
#include "ui/skin/window_region.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Vexel::Array<Vexel::WindowRect> rects;
    bool read = Vexel::ParseRegionData(data, Vexel::_dword(size), rects);
    if (!read && rects.Length() != 0)
        std::abort();
    if (read && Vexel::_REGION_HEADER_SIZE + rects.Length() * Vexel::_REGION_RECT_SIZE != size)
        std::abort();
    for (const Vexel::WindowRect& rect : rects)
        if (rect.Width() < 0 || rect.Height() < 0)
            std::abort();
    return 0;
}
