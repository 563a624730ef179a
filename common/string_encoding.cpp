/*
 * Converts between UTF-16 and UTF-8 in two pairs of functions. The UTF8 pair treats each 16-bit
 * unit by itself and knows sequences of one to three bytes, measuring the input before it writes;
 * the Ansi pair also joins and splits surrogate pairs, and builds the whole result in a temporary
 * string before copying it out. Given a null buffer, each conversion allocates one of the needed
 * size and returns it, or returns null if that fails. Given a buffer, it cuts the text to fit with
 * its terminator, and writes nothing at capacity 0. Reported lengths leave out the terminator.
 */
#include "common/string_encoding.h"

#include "common/assert.h"
#include "common/memory.h"

#include <string>

namespace Vexel {

namespace StringEncoding {

namespace {

// Halves of a surrogate pair are not joined, so each takes three bytes and a pair takes six.
_dword Utf8Units(char16_t u)
{
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

// The smallest character each length of UTF-8 sequence may carry; smaller ones are overlong.
constexpr char32_t _UTF8_SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};

// The length of the UTF-8 character that starts with lead, or 0 for a byte that starts none.
_dword Utf8LeadLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    // Continuation bytes and the lead bytes of 4-byte sequences both end up here.
    return 0;
}

_dword BoundedLength(const char* str, int maxBytes)
{
    _dword n = 0;
    // The limit is tested before the byte is read, so text without a terminator is fine when
    // maxBytes is given. A negative maxBytes means no limit.
    while ((maxBytes < 0 || n < _dword(maxBytes)) && str[n] != 0)
        n++;
    return n;
}

} // namespace

char* UnicodeToUTF8(char* buffer, _dword capacity, const char16_t* str, int maxUnits, _dword* outLength,
                    bool* truncated)
{
    if (truncated != _null)
        *truncated = false;
    if (!VEXEL_CHECK(str != _null))
        str = u"";
    _dword units = 0;
    while ((maxUnits < 0 || units < _dword(maxUnits)) && str[units] != 0)
        units++;
    // Measure first: how many units fit and how many bytes they take.
    _dword bytes = 0, fitting = 0;
    for (; fitting < units; fitting++) {
        _dword n = Utf8Units(str[fitting]);
        // The >= keeps one byte for the terminator. With capacity 4 and two characters of two
        // bytes each, the second gives 2 + 2 >= 4 and is left out whole, so the result has 2
        // bytes.
        if (buffer != _null && bytes + n >= capacity) {
            if (truncated != _null)
                *truncated = true;
            break;
        }
        bytes += n;
    }
    if (buffer == _null) {
        buffer = static_cast<char*>(Allocate(bytes + 1));
        if (buffer == _null)
            return _null;
        capacity = bytes + 1;
    }
    unsigned char* out = reinterpret_cast<unsigned char*>(buffer);
    // Must produce exactly the bytes that Utf8Units counted, since there is no further check of
    // the capacity. For example, U+20AC becomes E2 82 AC.
    for (_dword i = 0; i < fitting; i++) {
        char16_t u = str[i];
        if (u < 0x80) {
            *out++ = (unsigned char) u;
        } else if (u < 0x800) {
            *out++ = (unsigned char) (0xC0 | (u >> 6));
            *out++ = (unsigned char) (0x80 | (u & 0x3F));
        } else {
            *out++ = (unsigned char) (0xE0 | (u >> 12));
            *out++ = (unsigned char) (0x80 | ((u >> 6) & 0x3F));
            *out++ = (unsigned char) (0x80 | (u & 0x3F));
        }
    }
    if (capacity != 0)
        *out = 0;
    if (outLength != _null)
        *outLength = bytes;
    return buffer;
}

char16_t* UTF8ToUnicode(char16_t* buffer, _dword capacity, const char* str, int maxBytes, _dword* outLength,
                        bool* truncated)
{
    if (truncated != _null)
        *truncated = false;
    if (!VEXEL_CHECK(str != _null))
        str = "";
    const unsigned char* in = reinterpret_cast<const unsigned char*>(str);
    _dword size = BoundedLength(str, maxBytes);
    _dword characters = 0;
    // The first pass only counts characters. A byte that starts no sequence known here is skipped
    // by itself, so a 4-byte sequence yields nothing, and a sequence cut off by the end of the
    // input stops the count.
    for (_dword i = 0; i < size;) {
        _dword n = Utf8LeadLength(in[i]);
        if (n == 0) {
            i++;
            continue;
        }
        if (i + n > size)
            break;
        characters++;
        i += n;
    }
    _dword produce = characters;
    if (buffer != _null) {
        _dword room = capacity == 0 ? 0 : capacity - 1;
        if (produce > room) {
            produce = room;
            if (truncated != _null)
                *truncated = true;
        }
    } else {
        buffer = static_cast<char16_t*>(Allocate((characters + 1) * sizeof(char16_t)));
        if (buffer == _null)
            return _null;
        capacity = characters + 1;
    }
    _dword written = 0;
    // Walks the input by the same steps as the counting pass. Stopping at produce also keeps the
    // reads of in[i + 1] and in[i + 2] inside the input, because an incomplete last sequence was
    // not counted.
    for (_dword i = 0; i < size && written < produce;) {
        _dword n = Utf8LeadLength(in[i]);
        if (n == 0) {
            i++;
            continue;
        }
        char16_t c = in[i];
        if (n == 2)
            c = char16_t(((in[i] & 0x1F) << 6) | (in[i + 1] & 0x3F));
        else if (n == 3)
            c = char16_t(((in[i] & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F));
        // A longer form than a character needs ("C0 AF" for "/") would slip past checks on the text.
        buffer[written++] = c < _UTF8_SMALLEST[n] ? u'\xFFFD' : c;
        i += n;
    }
    if (capacity != 0)
        buffer[written] = 0;
    if (outLength != _null)
        *outLength = written;
    return buffer;
}

// The code page is real UTF-8: surrogate pairs become 4-byte sequences and come back as pairs;
// invalid input becomes U+FFFD (UTF-16 to UTF-8: '?'), the code page's default character.
char* UnicodeToAnsi(char* buffer, _dword capacity, const char16_t* str, int units, _dword* outLength)
{
    if (!VEXEL_CHECK(str != _null))
        str = u"";
    // With a count given, exactly that many units are converted, zeros included; only a negative
    // count stops at the terminator.
    _dword count = 0;
    if (units < 0)
        while (str[count] != 0)
            count++;
    else
        count = _dword(units);
    std::string out;
    out.reserve(count);
    for (_dword i = 0; i < count; i++) {
        // A high half followed by a low half is joined, and ++i consumes the low one. D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98 80. A half
        // without its partner becomes '?'.
        char32_t c = str[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && str[i + 1] >= 0xDC00 && str[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (str[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = '?';
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    if (buffer == _null) {
        buffer = static_cast<char*>(Allocate(out.size() + 1));
        if (buffer == _null)
            return _null;
        capacity = _dword(out.size() + 1);
    } else if (capacity != 0 && out.size() > capacity - 1) {
        // Cut before the character that does not fit whole, so the text still reads back.
        std::size_t cut = capacity - 1;
        // out[cut] is the first byte to be dropped; while it is a continuation byte, its character
        // began earlier and must go too. For 61 E2 82 AC and capacity 4, cut moves from 3 to 1 and
        // only "a" remains.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            cut--;
        out.resize(cut);
    }
    _dword length = capacity == 0 ? 0 : _dword(out.size());
    CopyBytes(buffer, out.data(), length);
    if (capacity != 0)
        buffer[length] = 0;
    if (outLength != _null)
        *outLength = length;
    return buffer;
}

char16_t* AnsiToUnicode(char16_t* buffer, _dword capacity, const char* str, int length, _dword* outLength)
{
    if (!VEXEL_CHECK(str != _null))
        str = "";
    const unsigned char* in = reinterpret_cast<const unsigned char*>(str);
    // A length that is given is taken as it is, so zeros inside it are converted too.
    _dword size = length < 0 ? BoundedLength(str, -1) : _dword(length);
    std::u16string out;
    // Enough for any input, as no sequence yields more units than it has bytes.
    out.reserve(size);
    for (_dword i = 0; i < size;) {
        unsigned char lead = in[i];
        _dword n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        bool valid = n != 0 && i + n <= size;
        for (_dword k = 1; valid && k < n; k++)
            valid = (in[i + k] & 0xC0) == 0x80;
        // Only one byte is given up, so a valid character right after a broken sequence survives:
        // E2 41 gives U+FFFD and then "A".
        if (!valid) {
            out += u'\xFFFD';
            i++;
            continue;
        }
        // Keeps the payload bits of the lead byte; each continuation byte then adds six more.
        char32_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
        for (_dword k = 1; k < n; k++)
            c = (c << 6) | (in[i + k] & 0x3F);
        // Overlong forms also advance by one byte, and the continuation bytes left over are then
        // invalid themselves: C0 AF gives two U+FFFD.
        if (c < _UTF8_SMALLEST[n]) {
            out += u'\xFFFD';
            i++;
            continue;
        }
        // The reverse of the joining in UnicodeToAnsi: 0x1F600 - 0x10000 is 0xF600, whose upper
        // part 0x3D gives D83D and whose low ten bits 0x200 give DE00. A value above 0x10FFFF
        // becomes a single U+FFFD for the whole sequence.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else if (c < 0x10000) {
            out += char16_t(c);
        } else {
            out += u'\xFFFD';
        }
        i += n;
    }
    if (buffer == _null) {
        buffer = static_cast<char16_t*>(Allocate((out.size() + 1) * sizeof(char16_t)));
        if (buffer == _null)
            return _null;
        capacity = _dword(out.size() + 1);
    } else if (capacity != 0 && out.size() > capacity - 1) {
        // Half a surrogate pair is not kept.
        std::size_t cut = capacity - 1;
        // For "a" and a surrogate pair with capacity 3, cut starts at 2, finds the high half at
        // index 1 and drops to 1.
        if (cut > 0 && out[cut - 1] >= 0xD800 && out[cut - 1] <= 0xDBFF)
            cut--;
        out.resize(cut);
    }
    _dword units = capacity == 0 ? 0 : _dword(out.size());
    CopyBytes(buffer, out.data(), units * sizeof(char16_t));
    if (capacity != 0)
        buffer[units] = 0;
    if (outLength != _null)
        *outLength = units;
    return buffer;
}

} // namespace StringEncoding

} // namespace Vexel
