// Paths as the operating system takes them: UTF-8 text with "/" between directories. The engine
// hands paths around as UTF-16 and accepts "\" as a separator too.
#pragma once

#include "common/string.h"

#include <string>

namespace Vexel {

// UTF-8 with every "\" turned into "/".
std::string NativePath(StringPtr path);
// UTF-8 as it stands (environment names and values, arguments).
std::string NarrowText(StringPtr text);
// UTF-8 text from the system (paths, environment values) as UTF-16.
String WideText(const char* text);

} // namespace Vexel
