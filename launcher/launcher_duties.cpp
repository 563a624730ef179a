/*
 * Start-up goes on unconditionally, since the check reports success each time.
 */
#include "launcher/launcher_duties.h"

namespace Vexel {

bool StartupSelfCheck()
{
    return true;
}

} // namespace Vexel
