// Region data: the shape of a shaped (non-rectangular) frame window, read from a resource. It is
// the region block Windows' GetRegionData writes and ExtCreateRegion reads (RGNDATA), so a skin's
// region files come from the tools that make them for that system. All numbers little-endian:
//   bytes 0-3    uint32 header size, 32
//   bytes 4-7    uint32 type, 1 (rectangles)
//   bytes 8-11   uint32 count of rectangles
//   bytes 12-15  uint32 size of the rectangles in bytes (0: count x 16)
//   bytes 16-31  int32 left, top, right, bottom of the bounding rectangle (not needed here)
//   then count times: int32 left, top, right, bottom (window client coordinates, right and bottom
//   exclusive)
// The window shows the union of the rectangles. Nothing may follow the last rectangle.
#pragma once

#include "common/array.h"
#include "common/types.h"
#include "ui/window_system/window_system.h"

namespace Vexel {

inline constexpr _dword _REGION_HEADER_SIZE = 32;
inline constexpr _dword _REGION_RECTANGLES = 1;
inline constexpr _dword _REGION_RECT_SIZE = 16;
// More rectangles than any window outline needs; a larger count marks damaged data.
inline constexpr _dword _MAX_REGION_RECTS = 65536;

// The rectangles of the data; false (and rects empty) when the data is damaged: a header of another
// size or type, a count that does not match the size, or a rectangle with right < left or bottom < top or
// a width or height beyond the int range.
bool ParseRegionData(const void* data, _dword size, Array<WindowRect>& rects);

} // namespace Vexel
