// The packed container: a 20-byte header (signature, method area, unpacked size) followed by a
// zlib stream or a raw LZMA stream. Data is unpacked only when it carries the signature, so
// packed and plain data mix freely.
#pragma once

#include "common/byte_buffer.h"

namespace Vexel {

inline constexpr _dword _PACK_DEFLATE = 0;
inline constexpr _dword _PACK_LZMA = 1;
inline constexpr _dword _LZMA_PROPERTIES_SIZE = 5;

// Reads up to size bytes into buffer and sets bytesRead (0 at the end of the input); false on failure.
using PackedReadFunction = bool (*)(void* readData, void* buffer, _dword size, _dword& bytesRead);
// Writes all size bytes; false on failure.
using PackedWriteFunction = bool (*)(void* writeData, const void* buffer, _dword size);

// Compresses data into out (capacity outSize; on success outSize = the packed size). The LZMA
// method writes its 5 property bytes to lzmaProperties. Failures are logged with the library's code.
bool Pack(const void* data, _dword size, void* out, _dword& outSize, _byte* lzmaProperties, _dword method);
// Decompresses into out (capacity outSize; on success outSize = the bytes produced).
bool Unpack(void* out, _dword& outSize, const void* packed, _dword packedSize, const _byte* lzmaProperties,
    _dword method);

// At least a header long and starting with the signature.
bool IsPacked(const void* data, _dword size);

// Packs the buffer in place; an already packed buffer stays as it is.
bool PackBuffer(ByteBuffer& buffer, _dword method);
// Packs the buffer in place even when it already carries the signature (a file packed by a tool
// must come back as it was, whatever its first bytes).
bool PackBufferAlways(ByteBuffer& buffer, _dword method);
// Unpacks the buffer in place; plain data stays as it is. The buffer is unchanged on failure, also
// when the stream's length differs from the size in the header.
bool UnpackBuffer(ByteBuffer& buffer);
// Unpacks a container (header included) from the read function to the write function in 64 KiB
// blocks. The signature is not tested here: the caller has done so.
bool UnpackStream(PackedReadFunction readfunc, void* readdata, PackedWriteFunction writefunc, void* writedata);

} // namespace Vexel
