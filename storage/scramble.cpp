/*
 * Turns a key text into a 16-byte key and XORs stream data with it. ScrambleBytes picks key bytes
 * by stream position alone, so its bytewise and wordwise paths must agree at each offset.
 */
#include "storage/scramble.h"

#include "storage/format_constants.h"

#include <cstring>

namespace Vexel {

Digest MakeScrambleKey(StringPtr keyText)
{
    _byte bytes[16] = {};
    _dword length = keyText.Length();
    if (length == 0)
        return Digest();
    // Short text repeats: with "abc", bytes 0, 3 and 15 all come from 'a'. Only the first 16
    // characters are used.
    for (_dword i = 0; i < 16; i++) {
        _dword c = keyText[i % length];
        bytes[i] = _byte(_SCRAMBLE_TABLE[c & 0x7F] ^ (c & 0xFF));
    }
    return ResourceDigest(bytes, sizeof(bytes));
}

void ScrambleBytes(void* data, _dword size, _dword streamOffset, const Digest& key)
{
    _byte keyBytes[16];
    for (int i = 0; i < 4; i++)
        for (int b = 0; b < 4; b++)
            keyBytes[i * 4 + b] = _byte(key.mWords[i] >> (8 * b));
    _byte* bytes = static_cast<_byte*>(data);
    _dword i = 0;
    auto one = [&](_dword at) {
        _dword q = streamOffset + at;
        // Offset 17 takes byte 1 of word 2; offset 20 lies in the untouched half.
        if ((q & 4) == 0)
            bytes[at] ^= keyBytes[((q >> 3) & 3) * 4 + (q & 3)];
    };
    // Advances to a group boundary, as the word loop needs.
    for (; i < size && ((streamOffset + i) & 7) != 0; i++)
        one(i);
    // Whole 8-byte groups: one 32-bit XOR each.
    for (; size - i >= 8; i += 8) {
        _dword word;
        std::memcpy(&word, bytes + i, 4);
        word ^= key.mWords[((streamOffset + i) >> 3) & 3];
        std::memcpy(bytes + i, &word, 4);
    }
    for (; i < size; i++)
        one(i);
}

} // namespace Vexel
