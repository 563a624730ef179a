#include "launcher/launcher_duties.h"

namespace Vexel {

bool StartupSelfCheck()
{
    return true;
}

void ToggleIMWindow(StringPtr, StringPtr) {}

bool OpenVideoWindow(int, int, int, int, StringPtr, StringPtr)
{
    return false;
}

void CloseIMAndVideoWindows() {}

} // namespace Vexel
