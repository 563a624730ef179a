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
    _dword oldSize = mSize;
    if (!Resize(oldSize + size))
        return false;
    CopyBytes(mData + oldSize, data, size);
    return true;
}

bool ByteBuffer::Assign(const void* data, _dword size, bool copy)
{
    Clear();
    if (size == 0 || data == _null)
        return true;
    if (!copy) {
        mOwned = false;
        mData = mCursor = static_cast<_byte*>(const_cast<void*>(data));
        mSize = size;
        return true;
    }
    if (!Allocate(size))
        return false;
    CopyBytes(mData, data, size);
    return true;
}

} // namespace Vexel
