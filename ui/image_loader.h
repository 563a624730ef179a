// Pictures from bytes: PNG files (with or without alpha), decoded by cairo's PNG reader, and the
// program's skin images, which are such files among its own resources.
#pragma once

#include "common/byte_buffer.h"
#include "common/string.h"
#include "ui/image.h"

namespace Vexel {

// The program's icon among its resources.
inline constexpr const char16_t* _PROGRAM_ICON = u"appicon.png";

// Null when the bytes are not a PNG picture cairo can read.
ImagePtr DecodeImage(const void* data, _dword size);
// The resource of that name (case ignored) decoded; null for an empty name, a missing resource or
// one that is not a picture (the last is logged with the name).
ImagePtr LoadResourceImage(StringPtr name);

} // namespace Vexel
