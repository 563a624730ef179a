// The engine's two 128-bit digests: the resource digest (MD5's compression function with the
// engine's own padding, used for every stored checksum) and standard MD5.
//
// A Digest is four 32-bit words, word 0 first in memory and in every file format. Its text form is
// the words 3, 2, 1, 0 as eight lower-case hexadecimal digits each.
#pragma once

#include "common/string.h"

#include <cstdint>

namespace Vexel {

struct Digest {
    _dword mWords[4] = {0, 0, 0, 0};

    friend bool operator==(const Digest& a, const Digest& b)
    {
        return a.mWords[0] == b.mWords[0] && a.mWords[1] == b.mWords[1] && a.mWords[2] == b.mWords[2]
            && a.mWords[3] == b.mWords[3];
    }
};

// Hash tables keyed by digests bucket by word 0 and compare all four words.
inline _dword HashOf(const Digest& key) { return key.mWords[0]; }

// Feeds data of any size in pieces and finishes with either padding, so a file can be digested
// block by block with the same result as one call over its whole contents.
class DigestContext {
public:
    DigestContext() { Reset(); }

    void Reset();
    void Update(const void* data, std::size_t size);
    // totalLength is the byte count written into the padding; negative means the bytes fed.
    // The context must be Reset before it is used again.
    Digest FinishResource(std::int64_t totalLength = -1);
    Digest FinishMD5(std::int64_t totalLength = -1);

private:
    _dword mState[4];
    _qword mFed;
    _dword mBuffered;  // 0..64: a full block is held back until more data shows it is not the last
    alignas(8) _byte mBuffer[64];
};

Digest ResourceDigest(const void* data, std::size_t size, std::int64_t totalLength = -1);
Digest MD5(const void* data, std::size_t size, std::int64_t totalLength = -1);
// The resource digests of count separate inputs, digests[i] = ResourceDigest(data[i], sizes[i]).
// Up to maxLanes inputs (16, 8 or 1, as far as the processor has the vectors) are digested side by
// side, which takes little more time than one of them alone.
void ResourceDigests(const void* const* data, const std::size_t* sizes, Digest* digests, std::size_t count,
                     int maxLanes = 16);

// "%.8x%.8x%.8x%.8x" of words 3, 2, 1, 0.
String DigestText(const Digest& digest);
// The usual text of an MD5: the state words' bytes in memory order as 32 lower-case digits.
String MD5Text(const Digest& digest);
// The last eight digits give word 0, the eight before word 1, ...; shorter texts are right-aligned.
// A text longer than 32 characters or with a non-hexadecimal character gives the zero digest.
Digest ParseDigest(StringPtr text);
// A digest text as published: exactly 32 hexadecimal digits and nothing else.
bool IsDigestText(StringPtr text);

// XORs every byte with the low 8 bits of value, in place.
void XorBytes(void* data, std::size_t size, _dword value);

} // namespace Vexel
