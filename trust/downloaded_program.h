// The gate every program the launcher downloaded passes before it is started: the successor
// launcher, the plug-in installer and the hall installer. A program that fails the trust check is
// deleted, one trace line names it, and the launcher carries on.
#pragma once

#include "common/string.h"

namespace Vexel {

using ProgramCheck = bool (*)(StringPtr path);

// True when the program at path may be started; otherwise it is deleted.
bool AdmitDownloadedProgram(StringPtr path);

// Replaces the check (ProgramIsTrusted) for this process; null restores it. Only test programs
// that stand in for a signed build call this.
void SetDownloadedProgramCheck(ProgramCheck check);

} // namespace Vexel
