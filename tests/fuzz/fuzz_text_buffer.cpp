// Reads arbitrary bytes through every TextBuffer reader until AtEnd: each reader must make
// progress while text remains and must stay inside the block.
#include "common/text_buffer.h"

#include <cstdint>

using namespace Vexel;

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const char16_t* const _SEPARATORS[] = {u",;|\t ", u"", u"\u00E9\u4E2D", u"\r"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    _byte mode = data[0];
    TextBuffer buffer;
    buffer.SetSeparators(_SEPARATORS[mode & 3]);
    // Borrowed, so that a read past the end touches memory the fuzzer does not own.
    buffer.Assign(data + 1, _dword(size - 1), false);
    String text;
    switch ((mode >> 2) % 4) {
    case 0:
        while (!buffer.AtEnd())
            Require(buffer.ReadWord(text));
        break;
    case 1:
        while (!buffer.AtEnd())
            Require(buffer.ReadLine(text));
        break;
    case 2:
        // Tokens stop at line ends; a line read moves past them.
        while (!buffer.AtEnd())
            if (!buffer.ReadToken(text))
                Require(buffer.ReadLine(text));
        break;
    default:
        buffer.ReadToken(text);
        buffer.ReadRest(text);
        Require(buffer.AtEnd());
        Require(!buffer.ReadRest(text));
        break;
    }
    Require(buffer.CursorOffset() <= buffer.Size());
    return 0;
}
