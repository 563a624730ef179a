// UTF-8 texts at the script border (private to the script module).
#pragma once

#include "common/memory.h"
#include "common/string.h"
#include "common/string_encoding.h"
#include "common/string_formatter.h"

#include <cstdint>

namespace Vexel {

// A UTF-8 copy of a wide text, freed when it goes out of scope.
class Utf8Text {
public:
    explicit Utf8Text(StringPtr text) { mText = StringEncoding::UnicodeToUTF8(_null, 0, text.Text(), -1, &mLength); }
    ~Utf8Text() { Free(mText); }
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;
    const char* Text() const { return mText != _null ? mText : ""; }
    _dword Length() const { return mText != _null ? mLength : 0; }

private:
    char* mText = _null;
    _dword mLength = 0;
};

// The wide form of a UTF-8 text of length bytes (-1: up to its NUL).
inline String WideText(const char* text, int length = -1)
{
    char16_t* wide = StringEncoding::UTF8ToUnicode(_null, 0, text, length);
    String result(wide);
    Free(wide);
    return result;
}

} // namespace Vexel

namespace Vexel {

// "<kind>: 0x<hex address>", the form the runtime's own tostring uses.
inline const char16_t* PointerText(char16_t* buffer, _dword capacity, const char16_t* kind, const void* pointer)
{
    return StringFormatter::FormatTo(buffer, capacity, u"%ls: 0x%llx", kind,
                                     (unsigned long long) reinterpret_cast<std::uintptr_t>(pointer)).Text();
}

} // namespace Vexel
