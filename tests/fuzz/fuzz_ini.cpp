// Looks up a section and key taken from the input in the INI text that follows them.
// Input: section bytes, NUL, key bytes, NUL, text (UTF-8).
#include "common/memory.h"
#include "common/string_encoding.h"
#include "common/text_buffer.h"

#include <cstdint>
#include <cstring>
#include <string>

using namespace Vexel;

namespace {

String Widen(const char* text)
{
    char16_t* wide = StringEncoding::AnsiToUnicode(_null, 0, text);
    String result(wide);
    Free(wide);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* sectionEnd = static_cast<const char*>(std::memchr(bytes, 0, size));
    if (sectionEnd == nullptr)
        return 0;
    size_t rest = size - size_t(sectionEnd + 1 - bytes);
    const char* keyEnd = static_cast<const char*>(std::memchr(sectionEnd + 1, 0, rest));
    if (keyEnd == nullptr)
        return 0;
    String section = Widen(bytes);
    String key = Widen(sectionEnd + 1);
    const char* text = keyEnd + 1;
    size_t textSize = size - size_t(text - bytes);

    TextBuffer buffer;
    buffer.Init();
    if (section.Length() % 2 == 0)
        buffer.SetSeparators(u"");
    buffer.Assign(text, _dword(textSize), false);
    String value(u"unchanged");
    if (!buffer.FindIniValue(section, key, value) && value != u"unchanged")
        __builtin_trap();
    return 0;
}
