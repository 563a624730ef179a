/*
 * Converts text between the engine's UTF-16 and the system's UTF-8. The converters allocate their
 * result, which is copied into a string object and then released with Free. A failed conversion
 * gives an empty string, just as empty input does.
 */
#include "platform/native_path.h"

#include "common/memory.h"
#include "common/string_encoding.h"

namespace Vexel {

std::string NarrowText(StringPtr text)
{
    _dword length = 0;
    char* narrow = StringEncoding::UnicodeToAnsi(_null, 0, text.Text(), -1, &length);
    if (narrow == _null)
        return std::string();
    std::string result(narrow, length);
    Free(narrow);
    return result;
}

std::string NativePath(StringPtr path)
{
    std::string result = NarrowText(path);
    // Works bytewise, since UTF-8 never uses the "\" byte inside a longer character.
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

String WideText(const char* text)
{
    if (text == _null || text[0] == 0)
        return String();
    _dword length = 0;
    char16_t* wide = StringEncoding::AnsiToUnicode(_null, 0, text, -1, &length);
    if (wide == _null)
        return String();
    String result(wide, int(length));
    Free(wide);
    return result;
}

} // namespace Vexel
