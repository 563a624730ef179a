// The game-loader revocation list: records read one after another until fewer than 16 bytes remain.
//
//   offset 0   16 bytes  the revoked loader's digest, its four words as held in memory
//   offset 16   4 bytes  n, little-endian: UTF-16 code units of the message (absent at the very end)
//   offset 20  2n bytes  the message, UTF-16LE, no terminator; when fewer than 2n bytes remain the
//                        message is empty and the next record starts right after n
#pragma once

#include "common/array.h"
#include "common/digest.h"
#include "common/string.h"

#include <cstddef>

namespace Vexel {

struct RevocationRecord {
    Digest mDigest;
    String mMessage;
};

Array<RevocationRecord> ParseRevocationList(const _byte* data, std::size_t size);

} // namespace Vexel
