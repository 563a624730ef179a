// Arbitrary bytes through the packed-container readers: both must fail cleanly or produce output
// no larger than the header claims, and the two must agree on LZMA containers.
#include "common/format_constants.h"
#include "common/log.h"
#include "common/packing.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Vexel;

namespace {

struct Reader {
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mAt;
};

bool Read(void* self, void* buffer, _dword size, _dword& bytesRead)
{
    auto* reader = static_cast<Reader*>(self);
    // Odd piece sizes exercise the block refills.
    std::size_t n = std::min<std::size_t>({size, 4099, reader->mSize - reader->mAt});
    std::memcpy(buffer, reader->mData + reader->mAt, n);
    reader->mAt += n;
    bytesRead = _dword(n);
    return true;
}

bool Write(void* self, const void* buffer, _dword size)
{
    auto* out = static_cast<std::string*>(self);
    if (out->size() + size > (64u << 20))
        return false;  // bounds the work per input
    out->append(static_cast<const char*>(buffer), size);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Half the inputs get a valid signature so the decoders are reached, not just the test.
    std::string input(reinterpret_cast<const char*>(data), size);
    if (size > 0 && (data[0] & 1) != 0 && size >= _PACKED_HEADER_SIZE)
        input.replace(0, _PACKED_SIGNATURE_TEST, reinterpret_cast<const char*>(_PACKED_SIGNATURE), _PACKED_SIGNATURE_TEST);

    ByteBuffer buffer;
    buffer.Assign(input.data(), _dword(input.size()));
    bool packed = IsPacked(buffer.Data(), buffer.Size());
    _dword claimed = packed ? _dword(std::uint8_t(input[16]) | std::uint8_t(input[17]) << 8
                                   | std::uint8_t(input[18]) << 16 | _dword(std::uint8_t(input[19])) << 24)
                            : 0;
    bool unpacked = UnpackBuffer(buffer);
    if (unpacked && packed && buffer.Size() > claimed)
        std::abort();
    if (!unpacked && std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()) != input)
        std::abort();  // a failure must leave the buffer unchanged

    if (input.size() >= _PACKED_HEADER_SIZE) {
        Reader reader{reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), 0};
        std::string out;
        bool streamed = UnpackStream(Read, &reader, Write, &out);
        // An LZMA container decodes to exactly its declared size either way.
        std::string fromBuffer(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
        if (packed && input[15] == 0 && streamed && unpacked && out != fromBuffer)
            std::abort();
    }
    return 0;
}
