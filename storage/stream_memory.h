// Memory streams: a stream over a reference-counted shared block.
#pragma once

#include "storage/data_stream.h"

namespace Vexel {

class MemStream : public DataStream {
public:
    // Takes over one reference on block (null: no block until the first write).
    MemStream(StorageContext* context, String name, _dword size, const Digest& digest, void* block);
    ~MemStream() override;

    void* GetBuffer() const override { return mBlock; }
    bool Read(void* to, _dword size, _dword offset) override;
    // Without a block, the first write (at offset 0) sets the size and allocates the block.
    bool Write(const void* from, _dword size, _dword offset) override;
    // Replaces block and size with a copy of the buffer (packed first when asked).
    bool WriteAll(const ByteBuffer& buffer, bool compress) override;

private:
    void* mBlock;
};

} // namespace Vexel
