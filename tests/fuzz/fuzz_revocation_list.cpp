// The game-loader revocation list: any bytes give records whose messages lie inside the input.
#include "trust/loader_revocation.h"

#include <cstdint>
#include <cstdlib>

using namespace Vexel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Array<RevocationRecord> records = ParseRevocationList(data, size);
    // Each record takes at least its 16 digest bytes, and its text at most half the input.
    if (records.Length() > size / 16)
        std::abort();
    for (const RevocationRecord& record : records)
        if (record.mMessage.Length() * 2 > size)
            std::abort();
    return 0;
}
