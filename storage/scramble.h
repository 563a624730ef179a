// Scrambling of archive data with the archive key: in every aligned 8-byte group of a stream the
// first four bytes are XORed with one 32-bit word of the scramble key, the words used in turn.
// It depends only on the offset inside the stream, so any sub-range can be (de)scrambled alone,
// and applying it twice gives the original bytes.
#pragma once

#include "common/digest.h"

namespace Vexel {

// The 16-byte scramble key of a non-empty key text.
Digest MakeScrambleKey(StringPtr keyText);
// Scrambles (or descrambles) size bytes that start at streamOffset inside their stream.
void ScrambleBytes(void* data, _dword size, _dword streamOffset, const Digest& key);

} // namespace Vexel
