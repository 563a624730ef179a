// Conversions between UTF-16 and UTF-8 or the system code page (UTF-8 on this platform).
//
// Each takes an optional caller buffer with its capacity; with a null buffer a new block of
// exactly the needed size plus the terminator is allocated with Allocate and the caller frees it
// with Free. Out arguments may be null.
#pragma once

#include "common/types.h"

namespace Vexel {

namespace StringEncoding {

// UTF-16 units below 0x80 take 1 byte, below 0x800 2, others 3 (surrogate halves one by one).
char* UnicodeToUTF8(char* buffer, _dword capacity, const char16_t* str, int maxUnits = -1,
                    _dword* outLength = _null, bool* truncated = _null);
// Decodes 1-3 byte characters; stray and 4-byte sequences produce nothing.
char16_t* UTF8ToUnicode(char16_t* buffer, _dword capacity, const char* str, int maxBytes = -1,
                        _dword* outLength = _null, bool* truncated = _null);
// The system code page is UTF-8 here, with surrogate pairs as 4-byte sequences, so text
// read back equals text written.
char* UnicodeToAnsi(char* buffer, _dword capacity, const char16_t* str, int units = -1,
                    _dword* outLength = _null);
char16_t* AnsiToUnicode(char16_t* buffer, _dword capacity, const char* str, int length = -1,
                        _dword* outLength = _null);

} // namespace StringEncoding

} // namespace Vexel
