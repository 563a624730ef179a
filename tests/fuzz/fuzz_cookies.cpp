// Reads a browser cookie file for a few hosts, secure and not, at a fixed time.
#include "launcher/server/cookies.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view file(reinterpret_cast<const char*>(data), size);
    for (std::string_view host : {"127.0.0.1", "www.example.test", "", "."}) {
        Vexel::CookieHeaderFor(file, host, false, 1700000000);
        Vexel::CookieHeaderFor(file, host, true, 1700000000);
    }
    return 0;
}
