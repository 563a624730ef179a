// Data streams: one named resource as a fixed-size byte range with a 16-byte digest, readable and
// writable at any offset. Archives and the resource manager create them; they are shared by
// reference counting. Every read and write runs under the owner's lock.
#pragma once

#include "common/byte_buffer.h"
#include "common/digest.h"
#include "common/string.h"
#include "storage/storage_context.h"

#include <atomic>

namespace Vexel {

// The base of every stream: a reference count that starts at 1.
class ReferencedObject {
public:
    virtual ~ReferencedObject() = default;
    void AddReference() { mReferences.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last reference (the caller then destroys the object).
    bool DropReference()
    {
        _dword count = mReferences.load(std::memory_order_relaxed);
        while (count > 0 && !mReferences.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
            ;
        return count <= 1;
    }
    _dword References() const { return mReferences.load(std::memory_order_relaxed); }

private:
    std::atomic<_dword> mReferences{1};
};

class IDataStream : public ReferencedObject {
public:
    virtual void SetName(StringPtr name) = 0;
    virtual StringPtr GetName() const = 0;
    // The shared block of a memory stream; null for every other kind.
    virtual void* GetBuffer() const = 0;
    virtual _dword GetSize() const = 0;
    virtual const Digest& GetDigest() const = 0;
    virtual bool Read(void* to, _dword size, _dword offset) = 0;
    virtual bool Write(const void* from, _dword size, _dword offset) = 0;
    // True when the stream starts with the packed-container signature.
    virtual bool IsCompressed() = 0;
    // The whole content, unpacked when asked and packed.
    virtual bool ReadAll(ByteBuffer& buffer, bool decompress) = 0;
    // The whole buffer at offset 0, packed first (deflate) when asked.
    virtual bool WriteAll(const ByteBuffer& buffer, bool compress) = 0;
};

class DataStream : public IDataStream {
public:
    // The name is kept in lower case.
    DataStream(StorageContext* context, String name, _dword size, const Digest& digest);
    ~DataStream() override;
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;

    void SetName(StringPtr name) override { mName = name; }
    StringPtr GetName() const override { return mName; }
    void* GetBuffer() const override { return _null; }
    _dword GetSize() const override { return mSize; }
    const Digest& GetDigest() const override { return mDigest; }
    bool IsCompressed() override;
    bool ReadAll(ByteBuffer& buffer, bool decompress) override;
    bool WriteAll(const ByteBuffer& buffer, bool compress) override;

protected:
    // Whether size bytes at offset lie inside the stream.
    bool InRange(_dword size, _dword offset) const { return _qword(size) + offset <= mSize; }

    StorageContext* mContext;
    String mName;
    _dword mSize;
    Digest mDigest;
};

} // namespace Vexel
