#include "launcher/program_trust.h"

namespace Vexel {

// Until signatures can be checked, nothing downloaded is ever started.
bool ProgramIsTrusted(StringPtr)
{
    return false;
}

} // namespace Vexel
