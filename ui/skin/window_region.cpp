/*
 * Checks a region block's header and lengths before reading its rectangles, and leaves rects empty
 * whenever it returns false.
 */
#include "ui/skin/window_region.h"

#include "common/byte_order.h"

#include <cstdint>

namespace Vexel {

namespace {

int ReadSigned(const _byte* bytes)
{
    return int(std::int32_t(ReadLittle32(bytes)));
}

} // namespace

bool ParseRegionData(const void* data, _dword size, Array<WindowRect>& rects)
{
    rects.Clear();
    const auto* bytes = static_cast<const _byte*>(data);
    if (bytes == _null || size < _REGION_HEADER_SIZE || ReadLittle32(bytes) != _REGION_HEADER_SIZE ||
        ReadLittle32(bytes + 4) != _REGION_RECTANGLES)
        return false;
    _dword count = ReadLittle32(bytes + 8);
    _dword rectBytes = ReadLittle32(bytes + 12);
    // The bound on count comes first, so the product stays at most 65536 x 16 = 1048576 and cannot
    // wrap; two rectangles need a size of 32 + 32 = 64.
    if (count > _MAX_REGION_RECTS || size - _REGION_HEADER_SIZE != count * _REGION_RECT_SIZE ||
        (rectBytes != 0 && rectBytes < count * _REGION_RECT_SIZE))
        return false;
    for (_dword i = 0; i < count; i++) {
        const _byte* at = bytes + _REGION_HEADER_SIZE + i * _REGION_RECT_SIZE;
        WindowRect rect{ReadSigned(at), ReadSigned(at + 4), ReadSigned(at + 8), ReadSigned(at + 12)};
        // In 64 bits, because right 2000000000 minus left -2000000000 is 4000000000, more than an
        // int holds.
        std::int64_t width = std::int64_t(rect.mRight) - rect.mLeft;
        std::int64_t height = std::int64_t(rect.mBottom) - rect.mTop;
        if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) {
            rects.Clear();
            return false;
        }
        rects.Append(rect);
    }
    return true;
}

} // namespace Vexel
