/*
 * Provides raw allocations, reference-counted blocks and byte helpers that accept a size of zero.
 * A shared block starts with one reference; adding and releasing step back from the data pointer
 * to the header and check it before changing the count. The count is a plain integer, so threads
 * sharing a block must do their own locking.
 */
#include "common/memory.h"

#include "common/assert.h"
#include "common/log.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Vexel {

void* Allocate(std::size_t bytes)
{
    // Refused sizes return null without a log line; only a failing heap is logged.
    if (bytes == 0 || bytes > _MAX_ALLOCATION)
        return _null;
    void* pointer = std::malloc(bytes);
    if (pointer == _null) {
        WarningLog(u"[KL] Out of memory");
        VEXEL_CHECK(pointer != _null);
    }
    return pointer;
}

void Free(void* pointer)
{
    std::free(pointer);
}

void* CreateBlock(std::size_t size)
{
    if (size == 0 || size > _MAX_ALLOCATION)
        return _null;
    // The header adds 8 bytes: 100 bytes of data request 108, and the caller's pointer starts at
    // offset 8.
    auto* header = static_cast<_dword*>(::operator new(size + 2 * sizeof(_dword), std::nothrow));
    if (header == _null) {
        WarningLog(u"[KL] Out of memory");
        return _null;
    }
    header[0] = _BLOCK_MAGIC;
    header[1] = 1;
    return header + 2;
}

void* CreateBlock(const void* data, std::size_t size)
{
    void* block = CreateBlock(size);
    // With null data the block is still returned, its contents uninitialised.
    if (block != _null && data != _null)
        std::memcpy(block, data, size);
    return block;
}

static bool CheckBlock(_dword* realbuffer)
{
    // Both checks run before the result is combined, so a wrong magic does not hide a bad count.
    bool magic = VEXEL_CHECK(( (_dword*) realbuffer )[0] == 0x4642544E);
    bool count = VEXEL_CHECK(( (_dword*) realbuffer )[1] >= 1);
    return magic && count;
}

void* AddRefBlock(void* data)
{
    if (data == _null)
        return _null;
    _dword* realbuffer = static_cast<_dword*>(data) - 2;
    if (CheckBlock(realbuffer))
        realbuffer[1]++;  // never write into memory that is not one of our blocks
    return data;
}

bool ReleaseBlock(void* data)
{
    if (data == _null)
        return true;
    _dword* realbuffer = static_cast<_dword*>(data) - 2;
    if (!CheckBlock(realbuffer))
        return false;  // not ours, or already gone: never free what we cannot vouch for
    // A count of 2 drops to 1 and the block stays; a count of 1 reaches 0 and it is deleted.
    if (--realbuffer[1] > 0)
        return false;
    ::operator delete(realbuffer);
    return true;
}

void CopyBytes(void* to, const void* from, std::size_t size)
{
    // memmove lets the two ranges overlap.
    if (size != 0)
        std::memmove(to, from, size);
}

bool CompareBytes(const void* a, const void* b, std::size_t size)
{
    return size == 0 || std::memcmp(a, b, size) == 0;
}

void FillBytes(void* to, _byte value, std::size_t size)
{
    if (size != 0)
        std::memset(to, value, size);
}

} // namespace Vexel
