/*
 * Allocates zeroed pixels, multiplying in size_t so that a large picture does not overflow int.
 */
#include "ui/window_system/image.h"

namespace Vexel {

Image::Image(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    mWidth = width;
    mHeight = height;
    mPixels.assign(std::size_t(width) * std::size_t(height), 0);
}

} // namespace Vexel
