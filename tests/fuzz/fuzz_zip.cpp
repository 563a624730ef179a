// Feeds arbitrary bytes to the ZIP reader as an image source and extracts every entry it lists.
#include "common/zip_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Vexel::ByteBuffer source;
    if (!source.Assign(data, Vexel::_dword(size), false))
        return 0;
    Vexel::ZipReader zip;
    if (!zip.Open(source))
        return 0;
    for (Vexel::_dword i = 0; i < zip.EntryCount(); i++) {
        Vexel::ByteBuffer out;
        zip.Extract(i, out);
        zip.Find(zip.Entry(i).mName);
    }
    return 0;
}
