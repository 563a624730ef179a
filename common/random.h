// The process-wide random generator: a linear congruential sequence from a fixed seed.
#pragma once

#include "common/types.h"

namespace Vexel {

// 0..32767.
_dword NextRandom();
// A value between a and b inclusive, in either order.
int RandomRange(int a, int b);

} // namespace Vexel
