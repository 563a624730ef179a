// Shared libraries other parties ship, loaded at run time (dlopen and dlsym).
#pragma once

#include "common/string.h"

namespace Vexel {

// Loads the library at path (a bare name is looked up the system's way). A path with a directory
// part is loaded with that directory as the current directory, restored afterwards, so the
// library finds the files it keeps beside itself. Null when it cannot be loaded; error, when
// given, receives the loader's reason.
void* LoadDynamicLibrary(StringPtr path, String* error = _null);
void FreeDynamicLibrary(void* library);
// The exported symbol, or null.
void* FindLibrarySymbol(void* library, const char* name);

} // namespace Vexel
