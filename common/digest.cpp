#include "common/digest.h"

#include "common/string_formatter.h"

#include <bit>
#include <cstring>

namespace Vexel {

static_assert(std::endian::native == std::endian::little, "the digest loads message words as little-endian");

namespace {

inline _dword Load(const _byte* p)
{
    _dword word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

inline void StoreBitLength(_byte* block, std::int64_t totalLength)
{
    _qword bits = _qword(totalLength) << 3;
    std::memcpy(block + 56, &bits, sizeof(bits));
}

// One step adds the message word and constant first: they do not depend on the previous step,
// so only the round function and rotation sit on the critical path.
#define VEXEL_MD5_F(a, b, c, d, x, t, s) \
    a += (x) + (t); a += ((c ^ d) & b) ^ d; a = std::rotl(a, s) + b
// G's two terms never share a bit, so they may be added separately.
#define VEXEL_MD5_G(a, b, c, d, x, t, s) \
    a += (x) + (t); a += (~d & c); a += (d & b); a = std::rotl(a, s) + b
#define VEXEL_MD5_H(a, b, c, d, x, t, s) \
    a += (x) + (t); a += b ^ c ^ d; a = std::rotl(a, s) + b
#define VEXEL_MD5_I(a, b, c, d, x, t, s) \
    a += (x) + (t); a += c ^ (b | ~d); a = std::rotl(a, s) + b

// The RFC 1321 compression function over count consecutive 64-byte blocks.
void Compress(_dword state[4], const _byte* data, std::size_t count)
{
    _dword a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count > 0; count--, data += 64) {
        const _dword x0 = Load(data), x1 = Load(data + 4), x2 = Load(data + 8), x3 = Load(data + 12);
        const _dword x4 = Load(data + 16), x5 = Load(data + 20), x6 = Load(data + 24), x7 = Load(data + 28);
        const _dword x8 = Load(data + 32), x9 = Load(data + 36), x10 = Load(data + 40), x11 = Load(data + 44);
        const _dword x12 = Load(data + 48), x13 = Load(data + 52), x14 = Load(data + 56), x15 = Load(data + 60);
        const _dword aa = a, bb = b, cc = c, dd = d;

        VEXEL_MD5_F(a, b, c, d, x0, 0xd76aa478, 7);
        VEXEL_MD5_F(d, a, b, c, x1, 0xe8c7b756, 12);
        VEXEL_MD5_F(c, d, a, b, x2, 0x242070db, 17);
        VEXEL_MD5_F(b, c, d, a, x3, 0xc1bdceee, 22);
        VEXEL_MD5_F(a, b, c, d, x4, 0xf57c0faf, 7);
        VEXEL_MD5_F(d, a, b, c, x5, 0x4787c62a, 12);
        VEXEL_MD5_F(c, d, a, b, x6, 0xa8304613, 17);
        VEXEL_MD5_F(b, c, d, a, x7, 0xfd469501, 22);
        VEXEL_MD5_F(a, b, c, d, x8, 0x698098d8, 7);
        VEXEL_MD5_F(d, a, b, c, x9, 0x8b44f7af, 12);
        VEXEL_MD5_F(c, d, a, b, x10, 0xffff5bb1, 17);
        VEXEL_MD5_F(b, c, d, a, x11, 0x895cd7be, 22);
        VEXEL_MD5_F(a, b, c, d, x12, 0x6b901122, 7);
        VEXEL_MD5_F(d, a, b, c, x13, 0xfd987193, 12);
        VEXEL_MD5_F(c, d, a, b, x14, 0xa679438e, 17);
        VEXEL_MD5_F(b, c, d, a, x15, 0x49b40821, 22);

        VEXEL_MD5_G(a, b, c, d, x1, 0xf61e2562, 5);
        VEXEL_MD5_G(d, a, b, c, x6, 0xc040b340, 9);
        VEXEL_MD5_G(c, d, a, b, x11, 0x265e5a51, 14);
        VEXEL_MD5_G(b, c, d, a, x0, 0xe9b6c7aa, 20);
        VEXEL_MD5_G(a, b, c, d, x5, 0xd62f105d, 5);
        VEXEL_MD5_G(d, a, b, c, x10, 0x02441453, 9);
        VEXEL_MD5_G(c, d, a, b, x15, 0xd8a1e681, 14);
        VEXEL_MD5_G(b, c, d, a, x4, 0xe7d3fbc8, 20);
        VEXEL_MD5_G(a, b, c, d, x9, 0x21e1cde6, 5);
        VEXEL_MD5_G(d, a, b, c, x14, 0xc33707d6, 9);
        VEXEL_MD5_G(c, d, a, b, x3, 0xf4d50d87, 14);
        VEXEL_MD5_G(b, c, d, a, x8, 0x455a14ed, 20);
        VEXEL_MD5_G(a, b, c, d, x13, 0xa9e3e905, 5);
        VEXEL_MD5_G(d, a, b, c, x2, 0xfcefa3f8, 9);
        VEXEL_MD5_G(c, d, a, b, x7, 0x676f02d9, 14);
        VEXEL_MD5_G(b, c, d, a, x12, 0x8d2a4c8a, 20);

        VEXEL_MD5_H(a, b, c, d, x5, 0xfffa3942, 4);
        VEXEL_MD5_H(d, a, b, c, x8, 0x8771f681, 11);
        VEXEL_MD5_H(c, d, a, b, x11, 0x6d9d6122, 16);
        VEXEL_MD5_H(b, c, d, a, x14, 0xfde5380c, 23);
        VEXEL_MD5_H(a, b, c, d, x1, 0xa4beea44, 4);
        VEXEL_MD5_H(d, a, b, c, x4, 0x4bdecfa9, 11);
        VEXEL_MD5_H(c, d, a, b, x7, 0xf6bb4b60, 16);
        VEXEL_MD5_H(b, c, d, a, x10, 0xbebfbc70, 23);
        VEXEL_MD5_H(a, b, c, d, x13, 0x289b7ec6, 4);
        VEXEL_MD5_H(d, a, b, c, x0, 0xeaa127fa, 11);
        VEXEL_MD5_H(c, d, a, b, x3, 0xd4ef3085, 16);
        VEXEL_MD5_H(b, c, d, a, x6, 0x04881d05, 23);
        VEXEL_MD5_H(a, b, c, d, x9, 0xd9d4d039, 4);
        VEXEL_MD5_H(d, a, b, c, x12, 0xe6db99e5, 11);
        VEXEL_MD5_H(c, d, a, b, x15, 0x1fa27cf8, 16);
        VEXEL_MD5_H(b, c, d, a, x2, 0xc4ac5665, 23);

        VEXEL_MD5_I(a, b, c, d, x0, 0xf4292244, 6);
        VEXEL_MD5_I(d, a, b, c, x7, 0x432aff97, 10);
        VEXEL_MD5_I(c, d, a, b, x14, 0xab9423a7, 15);
        VEXEL_MD5_I(b, c, d, a, x5, 0xfc93a039, 21);
        VEXEL_MD5_I(a, b, c, d, x12, 0x655b59c3, 6);
        VEXEL_MD5_I(d, a, b, c, x3, 0x8f0ccc92, 10);
        VEXEL_MD5_I(c, d, a, b, x10, 0xffeff47d, 15);
        VEXEL_MD5_I(b, c, d, a, x1, 0x85845dd1, 21);
        VEXEL_MD5_I(a, b, c, d, x8, 0x6fa87e4f, 6);
        VEXEL_MD5_I(d, a, b, c, x15, 0xfe2ce6e0, 10);
        VEXEL_MD5_I(c, d, a, b, x6, 0xa3014314, 15);
        VEXEL_MD5_I(b, c, d, a, x13, 0x4e0811a1, 21);
        VEXEL_MD5_I(a, b, c, d, x4, 0xf7537e82, 6);
        VEXEL_MD5_I(d, a, b, c, x11, 0xbd3af235, 10);
        VEXEL_MD5_I(c, d, a, b, x2, 0x2ad7d2bb, 15);
        VEXEL_MD5_I(b, c, d, a, x9, 0xeb86d391, 21);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef VEXEL_MD5_F
#undef VEXEL_MD5_G
#undef VEXEL_MD5_H
#undef VEXEL_MD5_I

} // namespace

void DigestContext::Reset()
{
    mState[0] = 0x67452301;
    mState[1] = 0xefcdab89;
    mState[2] = 0x98badcfe;
    mState[3] = 0x10325476;
    mFed = 0;
    mBuffered = 0;
}

void DigestContext::Update(const void* data, std::size_t size)
{
    auto* bytes = static_cast<const _byte*>(data);
    mFed += size;
    if (mBuffered > 0) {
        std::size_t take = size < 64 - mBuffered ? size : 64 - mBuffered;
        std::memcpy(mBuffer + mBuffered, bytes, take);
        mBuffered += _dword(take);
        bytes += take;
        size -= take;
        if (size == 0)
            return;
        Compress(mState, mBuffer, 1);
        mBuffered = 0;
    }
    if (size > 64) {
        std::size_t blocks = (size - 1) / 64;
        Compress(mState, bytes, blocks);
        bytes += blocks * 64;
        size -= blocks * 64;
    }
    if (size > 0)
        std::memcpy(mBuffer, bytes, size);
    mBuffered = _dword(size);
}

Digest DigestContext::FinishResource(std::int64_t totalLength)
{
    if (totalLength < 0)
        totalLength = std::int64_t(mFed);
    if (mBuffered == 64) {
        // A non-empty input of whole blocks gets no padding at all.
        Compress(mState, mBuffer, 1);
    } else {
        _dword r = mBuffered;
        mBuffer[r] = 0x80;
        std::memset(mBuffer + r + 1, 0, 63 - r);
        if (r <= 56) {
            StoreBitLength(mBuffer, totalLength);  // for r = 56 this overwrites the 0x80
            Compress(mState, mBuffer, 1);
        } else {
            Compress(mState, mBuffer, 1);
            std::memset(mBuffer, 0, 56);
            StoreBitLength(mBuffer, totalLength);
            Compress(mState, mBuffer, 1);
        }
    }
    mBuffered = 0;
    return Digest{{mState[0], mState[1], mState[2], mState[3]}};
}

Digest DigestContext::FinishMD5(std::int64_t totalLength)
{
    if (totalLength < 0)
        totalLength = std::int64_t(mFed);
    _dword r = mBuffered;
    if (r == 64) {
        Compress(mState, mBuffer, 1);
        r = 0;
    }
    mBuffer[r] = 0x80;
    std::memset(mBuffer + r + 1, 0, 63 - r);
    if (r >= 56) {
        Compress(mState, mBuffer, 1);
        std::memset(mBuffer, 0, 56);
    }
    StoreBitLength(mBuffer, totalLength);
    Compress(mState, mBuffer, 1);
    mBuffered = 0;
    return Digest{{mState[0], mState[1], mState[2], mState[3]}};
}

Digest ResourceDigest(const void* data, std::size_t size, std::int64_t totalLength)
{
    DigestContext context;
    context.Update(data, size);
    return context.FinishResource(totalLength);
}

Digest MD5(const void* data, std::size_t size, std::int64_t totalLength)
{
    DigestContext context;
    context.Update(data, size);
    return context.FinishMD5(totalLength);
}

String DigestText(const Digest& digest)
{
    char16_t buffer[40];
    StringFormatter::FormatTo(buffer, 40, u"%.8x%.8x%.8x%.8x", digest.mWords[3], digest.mWords[2], digest.mWords[1],
        digest.mWords[0]);
    return String(buffer);
}

Digest ParseDigest(StringPtr text)
{
    Digest digest;
    _dword length = text.Length();
    if (length > 32)
        return Digest();
    // Walk from the last digit: digit i from the end lands in word i / 8 at bit 4 * (i % 8).
    for (_dword i = 0; i < length; i++) {
        char16_t c = text[length - 1 - i];
        _dword value;
        if (c >= u'0' && c <= u'9')
            value = c - u'0';
        else if (c >= u'a' && c <= u'f')
            value = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            value = c - u'A' + 10;
        else
            return Digest();
        digest.mWords[i / 8] |= value << (4 * (i % 8));
    }
    return digest;
}

void XorBytes(void* data, std::size_t size, _dword value)
{
    auto* bytes = static_cast<_byte*>(data);
    _byte key = _byte(value);
    for (std::size_t i = 0; i < size; i++)
        bytes[i] ^= key;
}

} // namespace Vexel
