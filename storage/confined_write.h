// Writing a file beneath a directory without following a symbolic link anywhere on the way: a
// hostile archive or manifest could otherwise plant "dir -> /somewhere" and have a later name
// "dir/file" written through it. The directory itself is taken as given.
#pragma once

#include <cstddef>
#include <string>

namespace Vexel {

// Writes data to relative ("/" or "\" between components) beneath root. Missing directories are
// created; a component that is a symbolic link, the last one included, is refused. The bytes go
// to a new temporary file that is renamed over the name, so a failure leaves nothing half-written.
// error says why it failed, naming the path.
bool WriteBeneath(const std::string& root, const std::string& relative, const void* data, std::size_t size,
                  std::string& error);

} // namespace Vexel
