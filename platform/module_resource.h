// The program's own resources: a ZIP image appended to the program file (or to a loaded module's
// file), looked up by name without regard to ASCII case.
#pragma once

#include "common/byte_buffer.h"
#include "common/zip_reader.h"
#include "platform/file.h"

namespace Vexel {

// Opens the image that ends the file at path; zip then reads through file, which must stay open.
// False when the file has no image.
bool OpenResourceImage(StringPtr path, File& file, ZipReader& zip);
// The resource name of module (a handle from dlopen; null for the program itself) as an owned
// copy. False for an empty name, a missing or empty resource, or a damaged one. The program's own
// image is read once and kept.
bool LoadModuleResource(void* module, StringPtr name, ByteBuffer& buffer);

} // namespace Vexel
