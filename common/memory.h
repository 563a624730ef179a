// Raw heap blocks and reference-counted shared blocks.
//
// A shared block is a header of two 32-bit words, the magic "NTBF" (0x4642544E) and the reference
// count, followed by the data; callers only ever see the data pointer.
#pragma once

#include "common/types.h"

namespace Vexel {

// The largest single allocation; larger requests fail.
inline constexpr _dword _MAX_ALLOCATION = 0x7FFFFFFE;
inline constexpr _dword _BLOCK_MAGIC = 0x4642544E;

// null for 0 or more than _MAX_ALLOCATION bytes; logs "[KL] Out of memory" when the heap fails.
void* Allocate(std::size_t bytes);
void Free(void* pointer);

void* CreateBlock(std::size_t size);
void* CreateBlock(const void* data, std::size_t size);
void* AddRefBlock(void* data);
// True when the block is gone (or was null).
bool ReleaseBlock(void* data);

void CopyBytes(void* to, const void* from, std::size_t size);
bool CompareBytes(const void* a, const void* b, std::size_t size);
void FillBytes(void* to, _byte value, std::size_t size);

} // namespace Vexel
