// Whether a program or library the launcher downloaded may be started or loaded: it must carry a
// valid code signature by one of the accepted publishers. Everything else is refused.
#pragma once

#include "common/string.h"

namespace Vexel {

// True only for a file whose signature is valid and whose signer is an accepted publisher; a
// trace line says why a file is refused.
bool ProgramIsTrusted(StringPtr path);

} // namespace Vexel
