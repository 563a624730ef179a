// The version a launcher build carries: the text of its "version" resource (dotted decimal
// numbers, "2.1.0"), or the build's own version when it has none. The resource sits before the
// code signature, so the signature covers it.
#pragma once

#include "common/array.h"
#include "common/string.h"

#include <cstddef>

namespace Vexel {

inline constexpr const char16_t* _VERSION_RESOURCE = u"version";

// The numbers of a version text; false for anything but dotted decimal numbers.
bool ParseVersion(StringPtr text, Array<_dword>& numbers);
// -1, 0 or 1; missing trailing numbers count as 0 (1.2 == 1.2.0).
int CompareVersions(const Array<_dword>& a, const Array<_dword>& b);
// The version text a program's bytes carry in their resources ("" when none).
String CarriedVersion(const _byte* data, std::size_t size);
// The running program's version.
String RunningVersion();

} // namespace Vexel
