#include "launcher/core/launcher_duties.h"

namespace Vexel {

bool StartupSelfCheck()
{
    return true;
}

} // namespace Vexel
