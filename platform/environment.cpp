/*
 * Reads, sets and removes variables in this process's environment, converting between the
 * program's strings and the narrow text the system uses. An empty name fails in all of these
 * functions. The output arguments are written only on success, so a caller's default survives a
 * missing variable.
 */
#include "platform/environment.h"

#include "platform/native_path.h"

#include <cstdio>
#include <cstdlib>

namespace Vexel {

bool GetEnvironmentText(StringPtr name, String& out)
{
    std::string key = NarrowText(name);
    const char* value = key.empty() ? nullptr : std::getenv(key.c_str());
    if (value == nullptr)
        return false;
    out = WideText(value);
    return true;
}

bool GetEnvironmentHex(StringPtr name, _dword& out)
{
    std::string key = NarrowText(name);
    const char* value = key.empty() ? nullptr : std::getenv(key.c_str());
    if (value == nullptr)
        return false;
    _qword number = 0;
    const char* at = value;
    for (; *at != 0; at++) {
        int digit = (*at >= '0' && *at <= '9') ? *at - '0'
                  : (*at >= 'a' && *at <= 'f') ? *at - 'a' + 10
                  : (*at >= 'A' && *at <= 'F') ? *at - 'A' + 10 : -1;
        // Reading stops at the first character that is no hexadecimal digit: "1fz" gives 31, and
        // "z" fails below because nothing was read.
        if (digit < 0)
            break;
        number = number * 16 + _qword(digit);
        // Checked after each digit, so the 64-bit number cannot overflow however long the text is:
        // "ffffffff" passes, "100000000" does not.
        if (number > 0xFFFFFFFF)
            return false;
    }
    if (at == value)
        return false;
    out = _dword(number);
    return true;
}

bool SetEnvironmentText(StringPtr name, StringPtr value)
{
    std::string key = NarrowText(name);
    return !key.empty() && ::setenv(key.c_str(), NarrowText(value).c_str(), 1) == 0;
}

bool RemoveEnvironment(StringPtr name)
{
    std::string key = NarrowText(name);
    return !key.empty() && ::unsetenv(key.c_str()) == 0;
}

bool SetEnvironmentHex(StringPtr name, _dword value)
{
    std::string key = NarrowText(name);
    char text[16];
    std::snprintf(text, sizeof(text), "%.8x", unsigned(value));
    return !key.empty() && ::setenv(key.c_str(), text, 1) == 0;
}

} // namespace Vexel
