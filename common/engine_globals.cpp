/*
 * Hands out one engine record, constructed on the first call.
 */
#include "common/engine_globals.h"

namespace Vexel {

EngineGlobals& Globals()
{
    static EngineGlobals sGlobals;
    return sGlobals;
}

} // namespace Vexel
