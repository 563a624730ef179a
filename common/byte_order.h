// Little-endian integers in byte buffers: the byte order of every stored format of the engine.
#pragma once

#include "common/types.h"

namespace Vexel {

inline _dword ReadLittle16(const _byte* bytes)
{
    return _dword(bytes[0]) | (_dword(bytes[1]) << 8);
}

inline _dword ReadLittle32(const _byte* bytes)
{
    return ReadLittle16(bytes) | (ReadLittle16(bytes + 2) << 16);
}

inline _qword ReadLittle64(const _byte* bytes)
{
    return _qword(ReadLittle32(bytes)) | (_qword(ReadLittle32(bytes + 4)) << 32);
}

inline void WriteLittle32(_byte* bytes, _dword value)
{
    for (int i = 0; i < 4; i++)
        bytes[i] = _byte(value >> (8 * i));
}

} // namespace Vexel
