// Loads arbitrary bytes as the packed form of a memory archive (both as plain records and as
// they are), then packs what loaded and loads that again.
#include "common/log.h"
#include "storage/archive_memory.h"

using namespace Vexel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetLogEnabled(false);
    StorageContext context;
    MemArchive archive(&context, u"m", size > 0 && (data[0] & 1) ? u"lua" : u"");
    if (!archive.Open(data, _dword(size)))
        return 0;
    ByteBuffer packed;
    if (archive.Pack(packed)) {
        MemArchive again(&context, u"m", archive.GetExtension());
        if (!again.Open(packed.Data(), packed.Size()))
            __builtin_trap();  // what we packed must load
    }
    return 0;
}
