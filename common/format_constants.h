// Fixed constants of the engine's stored formats, shared by every producer and consumer.
#pragma once

#include "common/types.h"

namespace Vexel {

// The packed container's signature. Its first 8 bytes open every container; the last 8 mark a
// deflate container (an LZMA container holds its property bytes there and a 0 in byte 15).
inline constexpr _byte _PACKED_SIGNATURE[16] = {
    'V', 'X', 'P', 'A', 'C', 'K', 0x1A, 0x00,
    'D', 'E', 'F', 'L', 'A', 'T', 'E', 0x01,
};
inline constexpr _dword _PACKED_SIGNATURE_TEST = 8;
// Signature area, method area, then the unpacked size (u32, little-endian).
inline constexpr _dword _PACKED_HEADER_SIZE = 20;
inline constexpr _dword _PACKED_SIZE_OFFSET = 16;

static_assert(_PACKED_SIGNATURE[15] != 0, "byte 15 tells deflate (non-zero) from LZMA (zero)");

} // namespace Vexel
