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

// The resource a branded program keeps from the program it was made from when its resource folder
// has none: the loading animation is the launcher's own, not part of an operator's skin.
inline constexpr const char16_t* _LOADING_ANIMATION_RESOURCE = u"IDR_LOADING";

// A folder the program's resources are read from instead of its image (a skin being edited, a
// folder being checked), holding what `vexel fuse` would carry: its files by relative path, names
// matched without regard to ASCII case and with "" taken for "/"; the loading animation still
// the program's own when the folder has none. Each load reads the file afresh, so edits show at
// once. Empty: the image. Set it before the first load; it is not guarded against other threads.
void SetResourceFolder(StringPtr directory);
// The file in directory that a resource name stands for (case ignored); empty when none or when
// the name climbs out of it.
String FindFolderResource(StringPtr directory, StringPtr name);

} // namespace Vexel
