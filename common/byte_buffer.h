// ByteBuffer: an owned or borrowed block of bytes with a read cursor and the name of its source.
#pragma once

#include "common/string.h"

namespace Vexel {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept { TakeFrom(other); }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    virtual ~ByteBuffer() { Clear(); }

    // Frees an owned block; the buffer is then empty and owned.
    void Clear();
    // An owned block of size bytes, cursor at its start; false when it cannot be allocated.
    bool Allocate(_dword size);
    // An owned block of size bytes keeping the first min(size, old size) bytes; the cursor keeps
    // its offset, clamped to the new end.
    bool Resize(_dword size);
    bool Append(const void* data, _dword size);
    // An owned copy of the bytes, or (copy false) a reference to them.
    bool Assign(const void* data, _dword size, bool copy = true);
    // Takes over a block from Allocate as the buffer's owned contents.
    void Adopt(_byte* data, _dword size);

    bool IsOwned() const { return mOwned; }
    _dword Size() const { return mSize; }
    _byte* Data() const { return mData; }
    _byte* Cursor() const { return mCursor; }
    _dword CursorOffset() const { return _dword(mCursor - mData); }
    void SetCursorOffset(_dword offset) { mCursor = mData + (offset < mSize ? offset : mSize); }
    _dword Remaining() const { return mSize - CursorOffset(); }
    const String& Name() const { return mName; }
    void SetName(StringPtr name) { mName = name; }

protected:
    void TakeFrom(ByteBuffer& other);

    bool mOwned = true;
    _dword mSize = 0;
    _byte* mData = _null;
    _byte* mCursor = _null;
    String mName;
};

} // namespace Vexel
