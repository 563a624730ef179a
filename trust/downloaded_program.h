// The gate every program the launcher downloaded passes before it is started: the successor
// launcher, the plug-in installer and the hall installer. The file is read once and those bytes
// are checked; the caller starts those same bytes (platform/process.h, RunProgramBytes), never
// the path again, so a file swapped after the check is not what runs. A program that fails is
// deleted, one trace line names it and says why, and the launcher carries on.
#pragma once

#include "common/byte_buffer.h"
#include "common/string.h"
#include "trust/program_trust.h"

namespace Vexel {

// Stands in for the signature check in test programs.
using ProgramCheck = bool (*)(const ByteBuffer& bytes);

// True when the program at path may be started for purpose (_UPDATE or _INSTALLER), with bytes
// holding what was checked: signed by a publisher accepted for that purpose, and a successor also
// carrying a version above this program's. Otherwise the file is deleted.
bool AdmitDownloadedProgram(StringPtr path, TrustPurpose purpose, ByteBuffer& bytes);

// Replaces the signature check for this process; null restores it. Only test programs that stand
// in for a signed build call this; the version check of a successor still applies.
void SetDownloadedProgramCheck(ProgramCheck check);

} // namespace Vexel
