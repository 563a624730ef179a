#include "common/digest.h"

#include "common/string_formatter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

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

// Rotation written with shifts, so the same expression serves one word and a vector of words
// (the compiler emits a rotate instruction for either).
#define VEXEL_MD5_ROTL(v, s) (((v) << (s)) | ((v) >> (32 - (s))))
// One step adds the message word and constant first: they do not depend on the previous step,
// so only the round function and rotation sit on the critical path.
#define VEXEL_MD5_F(a, b, c, d, x, t, s) \
    (a) += (x) + _dword(t); (a) += (((c) ^ (d)) & (b)) ^ (d); (a) = VEXEL_MD5_ROTL(a, s) + (b)
// G's two terms never share a bit, so they may be added separately.
#define VEXEL_MD5_G(a, b, c, d, x, t, s) \
    (a) += (x) + _dword(t); (a) += (~(d) & (c)); (a) += ((d) & (b)); (a) = VEXEL_MD5_ROTL(a, s) + (b)
#define VEXEL_MD5_H(a, b, c, d, x, t, s) \
    (a) += (x) + _dword(t); (a) += (b) ^ (c) ^ (d); (a) = VEXEL_MD5_ROTL(a, s) + (b)
#define VEXEL_MD5_I(a, b, c, d, x, t, s) \
    (a) += (x) + _dword(t); (a) += (c) ^ ((b) | ~(d)); (a) = VEXEL_MD5_ROTL(a, s) + (b)

// The RFC 1321 compression function over one block of 16 message words, for T a word or a vector
// of words (one independent block per lane).
template <typename T>
[[gnu::always_inline]] inline void Rounds(T& sa, T& sb, T& sc, T& sd, const T* x)
{
    T a = sa, b = sb, c = sc, d = sd;

    VEXEL_MD5_F(a, b, c, d, x[0], 0xd76aa478, 7);
    VEXEL_MD5_F(d, a, b, c, x[1], 0xe8c7b756, 12);
    VEXEL_MD5_F(c, d, a, b, x[2], 0x242070db, 17);
    VEXEL_MD5_F(b, c, d, a, x[3], 0xc1bdceee, 22);
    VEXEL_MD5_F(a, b, c, d, x[4], 0xf57c0faf, 7);
    VEXEL_MD5_F(d, a, b, c, x[5], 0x4787c62a, 12);
    VEXEL_MD5_F(c, d, a, b, x[6], 0xa8304613, 17);
    VEXEL_MD5_F(b, c, d, a, x[7], 0xfd469501, 22);
    VEXEL_MD5_F(a, b, c, d, x[8], 0x698098d8, 7);
    VEXEL_MD5_F(d, a, b, c, x[9], 0x8b44f7af, 12);
    VEXEL_MD5_F(c, d, a, b, x[10], 0xffff5bb1, 17);
    VEXEL_MD5_F(b, c, d, a, x[11], 0x895cd7be, 22);
    VEXEL_MD5_F(a, b, c, d, x[12], 0x6b901122, 7);
    VEXEL_MD5_F(d, a, b, c, x[13], 0xfd987193, 12);
    VEXEL_MD5_F(c, d, a, b, x[14], 0xa679438e, 17);
    VEXEL_MD5_F(b, c, d, a, x[15], 0x49b40821, 22);

    VEXEL_MD5_G(a, b, c, d, x[1], 0xf61e2562, 5);
    VEXEL_MD5_G(d, a, b, c, x[6], 0xc040b340, 9);
    VEXEL_MD5_G(c, d, a, b, x[11], 0x265e5a51, 14);
    VEXEL_MD5_G(b, c, d, a, x[0], 0xe9b6c7aa, 20);
    VEXEL_MD5_G(a, b, c, d, x[5], 0xd62f105d, 5);
    VEXEL_MD5_G(d, a, b, c, x[10], 0x02441453, 9);
    VEXEL_MD5_G(c, d, a, b, x[15], 0xd8a1e681, 14);
    VEXEL_MD5_G(b, c, d, a, x[4], 0xe7d3fbc8, 20);
    VEXEL_MD5_G(a, b, c, d, x[9], 0x21e1cde6, 5);
    VEXEL_MD5_G(d, a, b, c, x[14], 0xc33707d6, 9);
    VEXEL_MD5_G(c, d, a, b, x[3], 0xf4d50d87, 14);
    VEXEL_MD5_G(b, c, d, a, x[8], 0x455a14ed, 20);
    VEXEL_MD5_G(a, b, c, d, x[13], 0xa9e3e905, 5);
    VEXEL_MD5_G(d, a, b, c, x[2], 0xfcefa3f8, 9);
    VEXEL_MD5_G(c, d, a, b, x[7], 0x676f02d9, 14);
    VEXEL_MD5_G(b, c, d, a, x[12], 0x8d2a4c8a, 20);

    VEXEL_MD5_H(a, b, c, d, x[5], 0xfffa3942, 4);
    VEXEL_MD5_H(d, a, b, c, x[8], 0x8771f681, 11);
    VEXEL_MD5_H(c, d, a, b, x[11], 0x6d9d6122, 16);
    VEXEL_MD5_H(b, c, d, a, x[14], 0xfde5380c, 23);
    VEXEL_MD5_H(a, b, c, d, x[1], 0xa4beea44, 4);
    VEXEL_MD5_H(d, a, b, c, x[4], 0x4bdecfa9, 11);
    VEXEL_MD5_H(c, d, a, b, x[7], 0xf6bb4b60, 16);
    VEXEL_MD5_H(b, c, d, a, x[10], 0xbebfbc70, 23);
    VEXEL_MD5_H(a, b, c, d, x[13], 0x289b7ec6, 4);
    VEXEL_MD5_H(d, a, b, c, x[0], 0xeaa127fa, 11);
    VEXEL_MD5_H(c, d, a, b, x[3], 0xd4ef3085, 16);
    VEXEL_MD5_H(b, c, d, a, x[6], 0x04881d05, 23);
    VEXEL_MD5_H(a, b, c, d, x[9], 0xd9d4d039, 4);
    VEXEL_MD5_H(d, a, b, c, x[12], 0xe6db99e5, 11);
    VEXEL_MD5_H(c, d, a, b, x[15], 0x1fa27cf8, 16);
    VEXEL_MD5_H(b, c, d, a, x[2], 0xc4ac5665, 23);

    VEXEL_MD5_I(a, b, c, d, x[0], 0xf4292244, 6);
    VEXEL_MD5_I(d, a, b, c, x[7], 0x432aff97, 10);
    VEXEL_MD5_I(c, d, a, b, x[14], 0xab9423a7, 15);
    VEXEL_MD5_I(b, c, d, a, x[5], 0xfc93a039, 21);
    VEXEL_MD5_I(a, b, c, d, x[12], 0x655b59c3, 6);
    VEXEL_MD5_I(d, a, b, c, x[3], 0x8f0ccc92, 10);
    VEXEL_MD5_I(c, d, a, b, x[10], 0xffeff47d, 15);
    VEXEL_MD5_I(b, c, d, a, x[1], 0x85845dd1, 21);
    VEXEL_MD5_I(a, b, c, d, x[8], 0x6fa87e4f, 6);
    VEXEL_MD5_I(d, a, b, c, x[15], 0xfe2ce6e0, 10);
    VEXEL_MD5_I(c, d, a, b, x[6], 0xa3014314, 15);
    VEXEL_MD5_I(b, c, d, a, x[13], 0x4e0811a1, 21);
    VEXEL_MD5_I(a, b, c, d, x[4], 0xf7537e82, 6);
    VEXEL_MD5_I(d, a, b, c, x[11], 0xbd3af235, 10);
    VEXEL_MD5_I(c, d, a, b, x[2], 0x2ad7d2bb, 15);
    VEXEL_MD5_I(b, c, d, a, x[9], 0xeb86d391, 21);

    sa += a;
    sb += b;
    sc += c;
    sd += d;
}

#undef VEXEL_MD5_F
#undef VEXEL_MD5_G
#undef VEXEL_MD5_H
#undef VEXEL_MD5_I
#undef VEXEL_MD5_ROTL

// The compression function over count consecutive 64-byte blocks.
void Compress(_dword state[4], const _byte* data, std::size_t count)
{
    _dword a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count > 0; count--, data += 64) {
        _dword x[16];
        for (int i = 0; i < 16; i++)
            x[i] = Load(data + 4 * i);
        Rounds(a, b, c, d, x);
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

// The engine's padding over the last 0..64 bytes of an input of totalLength bytes (those before
// went through Compress): a non-empty input of whole blocks gets no padding at all.
Digest FinishResourceTail(_dword state[4], const _byte* tail, _dword size, std::int64_t totalLength)
{
    if (size == 64) {
        Compress(state, tail, 1);
        return Digest{{state[0], state[1], state[2], state[3]}};
    }
    alignas(8) _byte block[64];
    if (size > 0)
        std::memcpy(block, tail, size);
    block[size] = 0x80;
    std::memset(block + size + 1, 0, 63 - size);
    if (size <= 56) {
        StoreBitLength(block, totalLength);  // for 56 bytes this overwrites the 0x80
    } else {
        Compress(state, block, 1);
        std::memset(block, 0, 56);
        StoreBitLength(block, totalLength);
    }
    Compress(state, block, 1);
    return Digest{{state[0], state[1], state[2], state[3]}};
}

constexpr int _MIN_VECTOR_LANES = 4;
constexpr _dword _INITIAL_STATE[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// One input of a batch: its next block, the blocks left for the lanes and its running state.
struct Lane {
    const _byte* mData = _null;
    std::size_t mBlocks = 0;
    _dword mState[4] = {};
};

// Runs blocks blocks of N lanes side by side, one lane per vector element; a lane without blocks
// left reads a zero block and keeps its state.
template <typename V, int N>
[[gnu::always_inline]] inline void CompressLanes(Lane* lanes, std::size_t blocks)
{
    static const _byte sZeroBlock[64] = {};
    V a, b, c, d;
    const _byte* data[N];
    std::size_t stride[N];
    for (int l = 0; l < N; l++) {
        a[l] = lanes[l].mState[0];
        b[l] = lanes[l].mState[1];
        c[l] = lanes[l].mState[2];
        d[l] = lanes[l].mState[3];
        bool active = lanes[l].mBlocks > 0;
        data[l] = active ? lanes[l].mData : sZeroBlock;
        stride[l] = active ? 64 : 0;
    }
    for (std::size_t block = 0; block < blocks; block++) {
        // Word w of every lane's block side by side.
        alignas(64) _dword words[16][N];
        for (int l = 0; l < N; l++) {
            for (int w = 0; w < 16; w++)
                words[w][l] = Load(data[l] + 4 * w);
            data[l] += stride[l];
        }
        V x[16];
        std::memcpy(x, words, sizeof(x));
        Rounds(a, b, c, d, x);
    }
    for (int l = 0; l < N; l++) {
        if (lanes[l].mBlocks == 0)
            continue;
        lanes[l].mState[0] = a[l];
        lanes[l].mState[1] = b[l];
        lanes[l].mState[2] = c[l];
        lanes[l].mState[3] = d[l];
    }
}

using Lanes16 = _dword __attribute__((vector_size(64)));
using Lanes8 = _dword __attribute__((vector_size(32)));

__attribute__((target("avx512f"))) void CompressLanes16(Lane* lanes, std::size_t blocks)
{
    CompressLanes<Lanes16, 16>(lanes, blocks);
}

__attribute__((target("avx2"))) void CompressLanes8(Lane* lanes, std::size_t blocks)
{
    CompressLanes<Lanes8, 8>(lanes, blocks);
}

// The widest lane count the processor runs, at most maxLanes: 16, 8 or 1 (no vectors).
int LaneCount(int maxLanes)
{
    static const bool sWide = __builtin_cpu_supports("avx512f");
    static const bool sNarrow = __builtin_cpu_supports("avx2");
    if (maxLanes >= 16 && sWide)
        return 16;
    if (maxLanes >= 8 && sNarrow)
        return 8;
    return 1;
}

} // namespace

void DigestContext::Reset()
{
    std::memcpy(mState, _INITIAL_STATE, sizeof(mState));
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
    Digest digest = FinishResourceTail(mState, mBuffer, mBuffered, totalLength);
    mBuffered = 0;
    return digest;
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

void ResourceDigests(const void* const* data, const std::size_t* sizes, Digest* digests, std::size_t count,
                     int maxLanes)
{
    const int width = LaneCount(maxLanes);
    // Inputs of like length share a group, so that its lanes run out of blocks together.
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; i++)
        order[i] = i;
    if (width > 1)
        std::stable_sort(order.begin(), order.end(), [sizes](std::size_t x, std::size_t y) { return sizes[x] > sizes[y]; });
    for (std::size_t first = 0; first < count; first += std::size_t(width)) {
        const int used = int(std::min<std::size_t>(std::size_t(width), count - first));
        Lane lanes[16];
        for (int l = 0; l < used; l++) {
            std::size_t size = sizes[order[first + std::size_t(l)]];
            lanes[l].mData = static_cast<const _byte*>(data[order[first + std::size_t(l)]]);
            // As DigestContext::Update: the last 1..64 bytes are left for the padding step.
            lanes[l].mBlocks = size > 64 ? (size - 1) / 64 : 0;
            std::memcpy(lanes[l].mState, _INITIAL_STATE, sizeof(_INITIAL_STATE));
        }
        // A vector round costs about as much as three or four blocks one after another, so vectors
        // only while four or more lanes have blocks left.
        for (;;) {
            int active = 0;
            std::size_t run = 0;
            for (int l = 0; l < used; l++)
                if (lanes[l].mBlocks > 0) {
                    run = active++ == 0 ? lanes[l].mBlocks : std::min(run, lanes[l].mBlocks);
                }
            if (active < _MIN_VECTOR_LANES)
                break;
            if (width == 16)
                CompressLanes16(lanes, run);
            else
                CompressLanes8(lanes, run);
            for (int l = 0; l < used; l++)
                if (lanes[l].mBlocks > 0) {
                    lanes[l].mData += run * 64;
                    lanes[l].mBlocks -= run;
                }
        }
        for (int l = 0; l < used; l++) {
            std::size_t index = order[first + std::size_t(l)];
            Compress(lanes[l].mState, lanes[l].mData, lanes[l].mBlocks);
            const _byte* end = static_cast<const _byte*>(data[index]) + sizes[index];
            const _byte* tail = lanes[l].mData + lanes[l].mBlocks * 64;
            digests[index] = FinishResourceTail(lanes[l].mState, tail, _dword(end - tail), std::int64_t(sizes[index]));
        }
    }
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

String MD5Text(const Digest& digest)
{
    static const char16_t _HEX[] = u"0123456789abcdef";
    String text;
    const auto* octets = reinterpret_cast<const _byte*>(digest.mWords);
    for (int i = 0; i < 16; i++) {
        text += _HEX[octets[i] >> 4];
        text += _HEX[octets[i] & 15];
    }
    return text;
}

bool IsDigestText(StringPtr text)
{
    if (text.Length() != 32)
        return false;
    for (_dword i = 0; i < 32; i++) {
        char16_t c = text[i];
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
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
