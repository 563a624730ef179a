// File access shared by the tool's data commands. Errors come back as "PATH: reason".
#pragma once

#include "common/byte_buffer.h"
#include "common/digest.h"

#include <string>

namespace VexelTool {

// UTF-8 text (paths, names) as UTF-16.
Vexel::String WideText(const std::string& text);
// UTF-16 text as UTF-8 for printing.
std::string NarrowText(Vexel::StringPtr text);

bool ReadInput(const std::string& path, Vexel::ByteBuffer& buffer, std::string& error);
// Feeds the file to the context in 64 KiB blocks, so files of any size are digested.
bool DigestInput(const std::string& path, Vexel::DigestContext& context, std::string& error);
// Writes a temporary file beside path and renames it over path: a failure leaves no partial output.
bool WriteOutput(const std::string& path, const void* data, std::size_t size, std::string& error);

} // namespace VexelTool
