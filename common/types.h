// Basic types and constants shared by every module.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vexel {

using _byte = std::uint8_t;
using _word = std::uint16_t;
using _dword = std::uint32_t;
using _qword = std::uint64_t;
using _char = char16_t;  // one UTF-16 code unit

inline constexpr std::nullptr_t _null = nullptr;
inline constexpr bool _true = true;
inline constexpr bool _false = false;

} // namespace Vexel
