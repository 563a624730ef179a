/*
 * Manages a block that is either owned, and freed by Clear, or borrowed and left alone. Operations
 * that need a new block fill it first and then pass it to Adopt, which releases the old one and
 * puts the cursor at the start. The cursor stays between the start and the end of the block.
 */
#include "common/byte_buffer.h"

#include "common/memory.h"

#include <utility>

namespace Vexel {

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other) {
        Clear();
        TakeFrom(other);
    }
    return *this;
}

// Overwrites the members without freeing anything, so this buffer must be empty beforehand, as it
// is in both move operations.
void ByteBuffer::TakeFrom(ByteBuffer& other)
{
    mOwned = other.mOwned;
    mSize = other.mSize;
    mData = other.mData;
    mCursor = other.mCursor;
    mName = std::move(other.mName);
    other.mOwned = true;
    other.mSize = 0;
    other.mData = other.mCursor = _null;
}

// The name is kept; only the contents go.
void ByteBuffer::Clear()
{
    if (mOwned)
        Free(mData);
    mOwned = true;
    mSize = 0;
    mData = mCursor = _null;
}

bool ByteBuffer::Allocate(_dword size)
{
    Clear();
    if (size == 0)
        return true;
    mData = static_cast<_byte*>(Vexel::Allocate(size));
    if (mData == _null)
        return false;
    mSize = size;
    mCursor = mData;
    return true;
}

void ByteBuffer::Adopt(_byte* data, _dword size)
{
    Clear();
    mData = data;
    mSize = data != _null ? size : 0;
    mCursor = mData;
}

// A failed allocation leaves the old contents as they were. With the cursor at 8 of 10 bytes,
// resizing to 4 puts it at 4. A borrowed buffer becomes an owned copy.
bool ByteBuffer::Resize(_dword size)
{
    _dword offset = CursorOffset();
    _byte* data = _null;
    if (size != 0) {
        data = static_cast<_byte*>(Vexel::Allocate(size));
        if (data == _null)
            return false;
        CopyBytes(data, mData, size < mSize ? size : mSize);
    }
    Adopt(data, size);
    SetCursorOffset(offset);
    return true;
}

bool ByteBuffer::Append(const void* data, _dword size)
{
    if (size == 0)
        return true;
    if (mSize > _MAX_ALLOCATION - size)
        return false;
    // The new bytes may lie inside the current block: copy both before it is freed.
    auto* block = static_cast<_byte*>(Vexel::Allocate(mSize + size));
    if (block == _null)
        return false;
    // Read before Adopt, which resets both values.
    _dword offset = CursorOffset(), oldSize = mSize;
    CopyBytes(block, mData, oldSize);
    CopyBytes(block + oldSize, data, size);
    Adopt(block, oldSize + size);
    SetCursorOffset(offset);
    return true;
}

bool ByteBuffer::Assign(const void* data, _dword size, bool copy)
{
    if (size == 0 || data == _null) {
        Clear();
        return true;
    }
    if (!copy) {
        Clear();
        // Clear will not free these bytes, so the caller must keep them alive while the buffer
        // refers to them.
        mOwned = false;
        mData = mCursor = static_cast<_byte*>(const_cast<void*>(data));
        mSize = size;
        return true;
    }
    // The source may lie inside the current block: copy it before that block is freed.
    auto* block = static_cast<_byte*>(Vexel::Allocate(size));
    if (block == _null) {
        // Unlike Append and Resize, a failed copy empties the buffer.
        Clear();
        return false;
    }
    CopyBytes(block, data, size);
    Adopt(block, size);
    return true;
}

} // namespace Vexel
