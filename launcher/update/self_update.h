// Self-update: the digest check at start-up, the download of the new program and the hand-over
// across three processes (old program -> "/copy" -> new copy -> "/delete" -> updated program).
// CheckForUpdate, CopyOverOld and DeleteCopy themselves are in launcher_duties.h.
#pragma once

#include "common/digest.h"
#include "common/string.h"

namespace Vexel {

class LauncherState;

// How long the synchronous requests (channel report, digest file) and the hand-over's copy and
// delete attempts may take.
inline constexpr int _HANDOVER_TIME_LIMIT = 3000;

// The new program's file: "<XDG data>/vexel/<appName>/<appName>[<digest>].exe".
String NewProgramFile(const LauncherState& state, StringPtr remoteDigest);
// The old program starts the new one: "\"newFile\"", " passArgs" when set, " /copy ", oldPath.
String CopyCommand(StringPtr newFile, StringPtr passArgs, StringPtr oldPath);
// The new copy starts the old path: "\"oldPath\"", " ", passArgs, " /delete ", newFile.
String DeleteCommand(StringPtr oldPath, StringPtr passArgs, StringPtr newFile);

} // namespace Vexel
