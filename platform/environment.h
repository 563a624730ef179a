// Environment variables used as markers between this program and the processes it starts.
#pragma once

#include "common/string.h"

namespace Vexel {

// False when the variable is not set.
bool GetEnvironmentText(StringPtr name, String& out);
// The value read as an unsigned hexadecimal number (32 bits); false when missing or not a number.
bool GetEnvironmentHex(StringPtr name, _dword& out);
// Sets the value (replacing an old one); false for an empty name or one holding "=".
bool SetEnvironmentText(StringPtr name, StringPtr value);
// Removes the variable; true also when it was not set.
bool RemoveEnvironment(StringPtr name);
// Sets the value to eight lower-case hexadecimal digits ("0000001a" for 26).
bool SetEnvironmentHex(StringPtr name, _dword value);

} // namespace Vexel
