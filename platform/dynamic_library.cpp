/*
 * Wraps dlopen, dlsym and dlclose so that a null library is accepted, with nothing to free and no
 * symbols to find.
 */
#include "platform/dynamic_library.h"

#include "common/string_formatter.h"
#include "platform/file.h"
#include "platform/native_path.h"

#include <dlfcn.h>

namespace Vexel {

void* LoadDynamicLibrary(StringPtr path, String* error)
{
    std::string native = NativePath(path);
    if (native.empty())
        return nullptr;
    void* library = nullptr;
    if (native.find('/') == std::string::npos)
        library = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    else {
        // The full path is needed before the directory changes, as a relative one would then be
        // looked up from the wrong place.
        char* absolute = ::realpath(native.c_str(), nullptr);
        if (absolute != nullptr) {
            // The current directory belongs to the whole process, so other threads see the change
            // while the library loads.
            String previous = EnterDirectory(StringFormatter::GetDirectory(WideText(absolute)));
            library = ::dlopen(absolute, RTLD_NOW | RTLD_LOCAL);
            EnterDirectory(previous);
            std::free(absolute);
        }
    }
    if (library == nullptr && error != nullptr) {
        const char* reason = ::dlerror();
        *error = WideText(reason != nullptr ? reason : "no such file");
    }
    return library;
}

void FreeDynamicLibrary(void* library)
{
    if (library != nullptr)
        ::dlclose(library);
}

void* FindLibrarySymbol(void* library, const char* name)
{
    return library != nullptr ? ::dlsym(library, name) : nullptr;
}

} // namespace Vexel
