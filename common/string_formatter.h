// Text services on UTF-16: printf-style formatting, path and name functions, splitting.
//
// The format language is C's printf for wide text with these rules: "%ls" and "%s" take a
// UTF-16 (const char16_t*) string, "%hs" a UTF-8 (const char*) string, "%c" a UTF-16 code unit
// passed as int. Integer lengths follow the engine's 32-bit convention: no length or "l" reads
// 32 bits (int / unsigned), "ll" or "I64" reads 64 bits, "z" a size_t. "%p" prints a pointer.
#pragma once

#include "common/array.h"
#include "common/string.h"

#include <cstdarg>

namespace Vexel {

class StringFormatter {
public:
    // The work buffer of Format; longer results are cut to _FORMAT_BUFFER - 1 units.
    static constexpr _dword _FORMAT_BUFFER = 8192;

    static String Format(const char16_t* format, ...);
    static StringPtr FormatTo(char16_t* buffer, _dword length, const char16_t* format, ...);
    static StringPtr FormatArgs(char16_t* buffer, _dword length, const char16_t* format, va_list arguments);

    // Path and name functions; a separator is '\\', '/' or ':'.
    static String GetFileName(StringPtr path, bool keepExtension = false, bool keepDirectory = false);
    static String GetDirectory(StringPtr path, bool last = true);
    static String RemoveExtension(StringPtr name);
    static String GetExtension(StringPtr name);
    static bool IsAbsolutePath(StringPtr path);
    static String& NormalisePath(String& path);
    static String MakeResourceName(StringPtr directory, StringPtr name);
    static String ResourceName(StringPtr name);
    static String NormaliseDirectory(StringPtr name);

    static void Split(StringPtr text, Array<String>& out, StringPtr division, StringPtr trimSet);
    static void SplitCommandLine(StringPtr text, Array<String>& out);
};

// Turns a resource path or URL into its storage key, in place; returns a pointer into text.
char16_t* CleanResourceName(char16_t* text);

} // namespace Vexel
