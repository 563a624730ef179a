#include "trust/loader_revocation.h"

#include <cstring>

namespace Vexel {

namespace {

constexpr std::size_t _DIGEST_SIZE = 16;
constexpr std::size_t _COUNT_SIZE = 4;

} // namespace

Array<RevocationRecord> ParseRevocationList(const _byte* data, std::size_t size)
{
    Array<RevocationRecord> records;
    std::size_t offset = 0;
    while (data != _null && size - offset >= _DIGEST_SIZE) {
        RevocationRecord record;
        for (int word = 0; word < 4; word++, offset += 4)
            record.mDigest.mWords[word] = _dword(data[offset]) | (_dword(data[offset + 1]) << 8)
                                        | (_dword(data[offset + 2]) << 16) | (_dword(data[offset + 3]) << 24);
        if (size - offset >= _COUNT_SIZE) {
            _qword count = _dword(data[offset]) | (_dword(data[offset + 1]) << 8) | (_dword(data[offset + 2]) << 16)
                         | (_dword(data[offset + 3]) << 24);
            offset += _COUNT_SIZE;
            if (count * 2 <= size - offset) {
                std::u16string text;
                for (_qword i = 0; i < count; i++, offset += 2)
                    text += char16_t(data[offset] | (data[offset + 1] << 8));
                record.mMessage = String(std::u16string_view(text));
            }
        }
        records.Append(std::move(record));
    }
    return records;
}

} // namespace Vexel
