// A decoded picture of the drawing layer: premultiplied 32-bit ARGB pixels in native byte order,
// rows packed without padding (the layout cairo's image surfaces use, so drawing wraps the pixels
// without a copy). Window records share their pictures; the last holder releases one.
#pragma once

#include "common/types.h"

#include <memory>
#include <vector>

namespace Vexel {

class Image {
public:
    // A transparent picture; a size that is not positive gives an empty one.
    Image(int width, int height);

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    // Bytes from one row to the next.
    int Stride() const { return mWidth * 4; }
    _dword* Pixels() { return mPixels.data(); }
    const _dword* Pixels() const { return mPixels.data(); }
    _dword Pixel(int x, int y) const { return mPixels[std::size_t(y) * std::size_t(mWidth) + std::size_t(x)]; }

private:
    int mWidth = 0;
    int mHeight = 0;
    std::vector<_dword> mPixels;
};

using ImagePtr = std::shared_ptr<Image>;

} // namespace Vexel
