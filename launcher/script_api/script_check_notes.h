// What a check of a launcher script notices while the script runs: calls the launcher takes
// without a word but that leave a skin or a flow broken (an image that is not there, a control
// outside its window, a frame that was never made). Each note carries the script position of the
// call, so an operator finds the line to mend.
#pragma once

#include "common/array.h"
#include "common/string.h"
#include "ui/window_system/image.h"

namespace Vexel {

// From now on calls are noted (a check); before it and after the end, nothing is.
void BeginScriptCheckNotes();
// The notes since the beginning, "file:line: warning: text" each; noting stops.
Array<String> EndScriptCheckNotes();
// Notes text at the running script's position; nothing outside a check.
void NoteScriptProblem(StringPtr text);
// Notes text at a position taken earlier: for what only the end of the scripts shows.
void NoteScriptProblemAt(StringPtr position, StringPtr text);
// The running script's position, "file:line"; empty when no script runs.
String ScriptCallPosition();
// Keeps the position of the call of method (the last one wins) while noting, for a note at the end.
void KeepCallPosition(const char* method);
String KeptCallPosition(const char* method);
// A skin image a script names, as LoadResourceImage loads it; in a check a name given but missing,
// or not a picture, is noted.
ImagePtr LoadScriptImage(StringPtr name);

} // namespace Vexel
