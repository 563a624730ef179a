/*
 * Steps one shared seed per draw and maps draws onto ranges by remainder.
 */
#include "common/random.h"

#include "common/engine_globals.h"

namespace Vexel {

_dword NextRandom()
{
    _dword& seed = Globals().mRandomSeed;
    seed = seed * 214013u + 2531011u;
    return (seed >> 16) & 0x7FFF;
}

int RandomRange(int a, int b)
{
    if (b < a) {
        int t = a;
        a = b;
        b = t;
    }
    // For -2 and 3 the span is 6; the full int range wraps to 0, which cannot be a divisor.
    _dword span = _dword(b) - _dword(a) + 1;
    if (span == 0 || a == b)
        return a;
    return int(_dword(a) + NextRandom() % span);
}

} // namespace Vexel
