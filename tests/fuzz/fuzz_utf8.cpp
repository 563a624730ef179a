// Decodes arbitrary bytes as UTF-8 and as the code page into buffers of every small capacity,
// then encodes the result back; the buffers are exactly as large as claimed.
#include "common/memory.h"
#include "common/string_encoding.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace Vexel;

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

template <typename Unit, typename Convert>
void Check(_dword capacity, Convert convert)
{
    _dword length = 0xFFFFFFFF;
    if (capacity == 0) {
        // No room at all: not even the terminator may be written.
        Unit untouched = Unit(0x5A);
        convert(&untouched, 0, &length);
        Require(length == 0 && untouched == Unit(0x5A));
        return;
    }
    std::vector<Unit> buffer(capacity);
    Unit* result = convert(buffer.data(), capacity, &length);
    Require(result == buffer.data());
    Require(length < capacity);
    Require(buffer[length] == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    _dword capacity = data[0] % 64;
    int limit = data[1] < 128 ? -1 : data[1] - 128;
    std::vector<char> text(reinterpret_cast<const char*>(data) + 2, reinterpret_cast<const char*>(data) + size);
    int length = int(text.size());
    text.push_back(0);

    Check<char16_t>(capacity, [&](char16_t* buffer, _dword cap, _dword* out) {
        bool truncated = false;
        return StringEncoding::UTF8ToUnicode(buffer, cap, text.data(), limit, out, &truncated);
    });
    Check<char16_t>(capacity, [&](char16_t* buffer, _dword cap, _dword* out) {
        return StringEncoding::AnsiToUnicode(buffer, cap, text.data(), length, out);
    });

    _dword units = 0;
    char16_t* wide = StringEncoding::UTF8ToUnicode(_null, 0, text.data(), limit, &units);
    Require(wide != _null && wide[units] == 0);
    Check<char>(capacity, [&](char* buffer, _dword cap, _dword* out) {
        bool truncated = false;
        return StringEncoding::UnicodeToUTF8(buffer, cap, wide, -1, out, &truncated);
    });
    // UTF-8 that decodes without loss encodes back to the same bytes.
    _dword bytes = 0;
    char* narrow = StringEncoding::UnicodeToUTF8(_null, 0, wide, -1, &bytes);
    char16_t* again = StringEncoding::UTF8ToUnicode(_null, 0, narrow, -1, &units);
    Require(std::memcmp(again, wide, (units + 1) * sizeof(char16_t)) == 0);
    Free(narrow);
    Free(again);

    char16_t* fromAnsi = StringEncoding::AnsiToUnicode(_null, 0, text.data(), length, &units);
    Check<char>(capacity, [&](char* buffer, _dword cap, _dword* out) {
        return StringEncoding::UnicodeToAnsi(buffer, cap, fromAnsi, int(units), out);
    });
    Free(fromAnsi);
    Free(wide);
    return 0;
}
