// Builds binary manifests ("VOC1") byte by byte, for the tests that read them.
#pragma once

#include "common/types.h"

#include <string>

namespace VexelTest {

// Every entry's digest is sixteen 0x11 bytes.
inline std::string BinaryManifestEntry(const std::u16string& name, Vexel::_dword size, Vexel::_dword offset,
                                       const std::u16string& group)
{
    std::string out;
    // Lengths count UTF-16 units, not bytes, and no terminator follows: u"ab" stores 2, then four
    // bytes of text.
    Vexel::_dword length = Vexel::_dword(name.size());
    out.append(reinterpret_cast<const char*>(&length), 4);
    out.append(reinterpret_cast<const char*>(name.data()), name.size() * 2);
    out.append(16, '\x11');
    out.append(reinterpret_cast<const char*>(&size), 4);
    out.append(reinterpret_cast<const char*>(&offset), 4);
    // An empty group still writes its zero length, so an entry with both strings empty takes 4 +
    // 16 + 4 + 4 + 4 = 32 bytes.
    Vexel::_dword groupLength = Vexel::_dword(group.size());
    out.append(reinterpret_cast<const char*>(&groupLength), 4);
    out.append(reinterpret_cast<const char*>(group.data()), group.size() * 2);
    return out;
}

// Puts a 12-byte header before the entries; count is written as passed and not checked against
// them, so the caller decides whether the two agree.
inline std::string BinaryManifest(Vexel::_dword count, Vexel::_dword version, const std::string& entries)
{
    std::string out = "VOC1";
    out.append(reinterpret_cast<const char*>(&count), 4);
    out.append(reinterpret_cast<const char*>(&version), 4);
    return out + entries;
}

} // namespace VexelTest
