// The printf engine behind StringFormatter::Format, FormatTo and FormatArgs.
//
// Each "%" directive is parsed here; numbers are rendered by the C library's snprintf
// (whose output is ASCII) and widened, text arguments are copied as UTF-16.
#include "common/assert.h"
#include "common/memory.h"
#include "common/string_encoding.h"
#include "common/string_formatter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace Vexel {

namespace {

// Appends to a fixed buffer, dropping what does not fit (room excludes the terminator).
struct Writer {
    char16_t* mBuffer;
    _dword mRoom;
    // Stays at or below mRoom, so mRoom - mUsed cannot wrap below zero.
    _dword mUsed = 0;

    void Put(char16_t c)
    {
        if (mUsed < mRoom)
            mBuffer[mUsed++] = c;
    }
    void Put(const char16_t* text, _dword count)
    {
        // With a room of 10 and 8 units used, a text of 5 units gives only its first 2.
        _dword n = count < mRoom - mUsed ? count : mRoom - mUsed;
        std::memcpy(mBuffer + mUsed, text, n * sizeof(char16_t));
        mUsed += n;
    }
    void PutNarrow(const char* text)
    {
        // The cast through unsigned char keeps a byte above 0x7F from being sign-extended when it
        // is widened.
        for (; *text != 0; text++)
            Put(char16_t(static_cast<unsigned char>(*text)));
    }
    void Pad(int count)
    {
        for (; count > 0; count--)
            Put(u' ');
    }
};

// One parsed directive. A width or precision of -1 means none was written, which differs from
// precision 0: that one cuts a text to nothing.
struct Spec {
    std::string mFlags;
    int mWidth = -1;
    int mPrecision = -1;
    enum { _NONE, _SHORT, _CHAR, _LONG, _LONGLONG, _SIZE, _LONGDOUBLE } mLength = _NONE;
};

// Renders one numeric conversion through snprintf.
template <typename V>
void PutNumber(Writer& out, const Spec& spec, const char* length, char conversion, V value)
{
    // The directive is rebuilt from its parsed parts, so snprintf sees only flags, limited numbers
    // and a length that matches V: flag '-', width 8, precision 3 and "ll" with 'd' become
    // "%-8.3lld".
    std::string format = "%" + spec.mFlags;
    if (spec.mWidth >= 0)
        format += std::to_string(spec.mWidth);
    if (spec.mPrecision >= 0)
        format += "." + std::to_string(spec.mPrecision);
    format += length;
    format += conversion;
    char small[128];
    int needed = std::snprintf(small, sizeof(small), format.c_str(), value);
    if (needed < 0)
        return;
    // snprintf returns the full length without the terminator, so 127 characters still fit in
    // small, while 128 or more were cut and are rendered again at their exact size.
    if (needed < int(sizeof(small))) {
        out.PutNarrow(small);
        return;
    }
    std::string large(std::size_t(needed) + 1, '\0');
    std::snprintf(large.data(), large.size(), format.c_str(), value);
    out.PutNarrow(large.c_str());
}

// Precision cuts the text first and width then pads what is left: "%-6.3s" with "abcdef" gives
// "abc" and three blanks. Padding is blanks even with the 0 flag.
void PutText(Writer& out, const Spec& spec, const char16_t* text, _dword length)
{
    if (spec.mPrecision >= 0 && _dword(spec.mPrecision) < length)
        length = _dword(spec.mPrecision);
    int pad = spec.mWidth > int(length) ? spec.mWidth - int(length) : 0;
    bool left = spec.mFlags.find('-') != std::string::npos;
    if (!left)
        out.Pad(pad);
    out.Put(text, length);
    if (left)
        out.Pad(pad);
}

} // namespace

// Walks the format once, copying plain units and turning each directive into a Spec that selects
// the argument type to read. At most length - 1 units are written, then the terminator; output
// that does not fit is dropped, but its arguments are still read.
StringPtr StringFormatter::FormatArgs(char16_t* buffer, _dword length, const char16_t* format, va_list arguments)
{
    if (!VEXEL_CHECK(buffer != _null && length != 0 && format != _null)) {
        if (buffer != _null && length != 0)
            buffer[0] = 0;
        return StringPtr(buffer);
    }
    va_list args;
    // Reading from a copy leaves the caller's list where it was; the caller still has to end its
    // own.
    va_copy(args, arguments);
    Writer out{buffer, length - 1};
    for (const char16_t* at = format; *at != 0; at++) {
        if (*at != u'%') {
            out.Put(*at);
            continue;
        }
        // Remembers the '%' so that an unknown or unfinished directive can be copied out as
        // written.
        const char16_t* start = at++;
        Spec spec;
        while (*at == u'-' || *at == u'+' || *at == u' ' || *at == u'#' || *at == u'0')
            spec.mFlags += char(*at++);
        // Widths and precisions beyond the work buffer only waste time: nothing past it is kept.
        const int _LIMIT = int(_FORMAT_BUFFER);
        if (*at == u'*') {
            int width = va_arg(args, int);
            // A negative '*' width means left-aligned: -5 becomes flag '-' and width 5. Comparing
            // before negating avoids negating the smallest int, which would overflow.
            if (width < 0) {
                spec.mFlags += '-';
                width = width < -_LIMIT ? _LIMIT : -width;
            }
            spec.mWidth = width;
            at++;
        } else {
            // Limiting after each digit keeps a long run of digits from overflowing the next
            // multiplication.
            for (; *at >= u'0' && *at <= u'9'; at++)
                spec.mWidth = std::min((spec.mWidth < 0 ? 0 : spec.mWidth) * 10 + (*at - u'0'), _LIMIT);
        }
        if (*at == u'.') {
            at++;
            // A dot without digits means precision 0, so "%.s" prints no text.
            spec.mPrecision = 0;
            if (*at == u'*') {
                // A negative value is kept, and PutNumber and PutText both treat it as no
                // precision.
                spec.mPrecision = va_arg(args, int);
                at++;
            } else {
                for (; *at >= u'0' && *at <= u'9'; at++)
                    spec.mPrecision = std::min(spec.mPrecision * 10 + (*at - u'0'), _LIMIT);
            }
        }
        // Numbers taken from '*' have had no upper limit so far; those written as digits already
        // have.
        spec.mWidth = std::min(spec.mWidth, _LIMIT);
        spec.mPrecision = std::min(spec.mPrecision, _LIMIT);
        if (*at == u'h') {
            at++;
            spec.mLength = Spec::_SHORT;
            if (*at == u'h') {
                at++;
                spec.mLength = Spec::_CHAR;
            }
        } else if (*at == u'l') {
            at++;
            // A single l selects nothing of its own further down: %ld reads an int and %ls reads
            // UTF-16, just as %d and %s do.
            spec.mLength = Spec::_LONG;
            if (*at == u'l') {
                at++;
                spec.mLength = Spec::_LONGLONG;
            }
        } else if (at[0] == u'I' && at[1] == u'6' && at[2] == u'4') {
            at += 3;
            spec.mLength = Spec::_LONGLONG;
        } else if (*at == u'z' || *at == u'j' || *at == u't') {
            at++;
            spec.mLength = Spec::_SIZE;
        } else if (*at == u'L') {
            at++;
            spec.mLength = Spec::_LONGDOUBLE;
        }
        char16_t conversion = *at;
        switch (conversion) {
        case u'%':
            out.Put(u'%');
            break;
        case u'd':
        case u'i':
            // Each va_arg type must match what the caller passed, or the arguments after it are
            // misread. Short and char values arrive promoted to int and are narrowed here: %hd
            // with 70000 prints 4464.
            if (spec.mLength == Spec::_LONGLONG)
                PutNumber(out, spec, "ll", 'd', va_arg(args, long long));
            else if (spec.mLength == Spec::_SIZE)
                PutNumber(out, spec, "ll", 'd', (long long) va_arg(args, std::ptrdiff_t));
            else if (spec.mLength == Spec::_SHORT)
                PutNumber(out, spec, "", 'd', int(short(va_arg(args, int))));
            else if (spec.mLength == Spec::_CHAR)
                PutNumber(out, spec, "", 'd', int((signed char) (va_arg(args, int))));
            else
                PutNumber(out, spec, "", 'd', va_arg(args, int));
            break;
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            // Narrowing also removes sign-extended upper bits: %hhx with -1 prints ff.
            if (spec.mLength == Spec::_LONGLONG)
                PutNumber(out, spec, "ll", char(conversion), va_arg(args, unsigned long long));
            else if (spec.mLength == Spec::_SIZE)
                PutNumber(out, spec, "ll", char(conversion), (unsigned long long) va_arg(args, std::size_t));
            else if (spec.mLength == Spec::_SHORT)
                PutNumber(out, spec, "", char(conversion), unsigned((unsigned short) va_arg(args, unsigned)));
            else if (spec.mLength == Spec::_CHAR)
                PutNumber(out, spec, "", char(conversion), unsigned((unsigned char) va_arg(args, unsigned)));
            else
                PutNumber(out, spec, "", char(conversion), va_arg(args, unsigned));
            break;
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            // A float arrives promoted to double, so only L needs another type.
            if (spec.mLength == Spec::_LONGDOUBLE)
                PutNumber(out, spec, "L", char(conversion), va_arg(args, long double));
            else
                PutNumber(out, spec, "", char(conversion), va_arg(args, double));
            break;
        case u'p': {
            Spec plain = spec;
            plain.mPrecision = -1;
            PutNumber(out, plain, "", 'p', va_arg(args, void*));
            break;
        }
        case u'c': {
            char16_t c = char16_t(va_arg(args, int));
            PutText(out, spec, &c, 1);
            break;
        }
        case u's':
        case u'S':
            // Only h selects narrow text, read as UTF-8; %s and %S both take UTF-16 otherwise.
            if (spec.mLength == Spec::_SHORT) {
                const char* narrow = va_arg(args, const char*);
                _dword units = 0;
                char16_t* wide = StringEncoding::UTF8ToUnicode(_null, 0, narrow != _null ? narrow : "(null)", -1, &units);
                PutText(out, spec, wide != _null ? wide : u"", units);
                // The converted text belongs to this call and is released once PutText has copied
                // it.
                Free(wide);
            } else {
                const char16_t* wide = va_arg(args, const char16_t*);
                if (wide == _null)
                    wide = u"(null)";
                // The whole text is measured before precision cuts it, so even "%.3s" needs a
                // terminated string.
                PutText(out, spec, wide, _dword(std::char_traits<char16_t>::length(wide)));
            }
            break;
        case 0:
            // A lone '%' at the end: keep it as written.
            out.Put(start, _dword(at - start));
            // Steps back so that the loop's own increment lands on the terminator again and ends
            // the loop instead of running past it.
            at--;
            break;
        default:
            // An unknown conversion is copied whole, "%5y" as "%5y", and reads no argument unless
            // it has a '*'. %n ends up here too.
            out.Put(start, _dword(at - start + 1));
            break;
        }
    }
    va_end(args);
    // mUsed is at most length - 1, so the terminator always has its place.
    buffer[out.mUsed] = 0;
    return StringPtr(buffer);
}

StringPtr StringFormatter::FormatTo(char16_t* buffer, _dword length, const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    StringPtr result = FormatArgs(buffer, length, format, arguments);
    va_end(arguments);
    return result;
}

// The result is limited to the work buffer: text beyond _FORMAT_BUFFER - 1 units is cut.
String StringFormatter::Format(const char16_t* format, ...)
{
    if (!VEXEL_CHECK(format != _null))
        return String();
    char16_t buffer[_FORMAT_BUFFER];
    va_list arguments;
    va_start(arguments, format);
    FormatArgs(buffer, _FORMAT_BUFFER, format, arguments);
    va_end(arguments);
    return String(buffer);
}

} // namespace Vexel
