// Where the log channels write: a pair of log files, or standard output.
//
// Log files are UTF-16LE text with the byte-order mark FF FE and CR LF line ends, named
// "<current directory>/<program title>-<tag>-[Trace].log" and "...[Error].log"; with an empty tag
// "<program title>-[Trace].log".
#pragma once

#include "common/string.h"

namespace Vexel {

// The sink of a log file: context is the File the channel writes to.
void FileLogSink(const char16_t* text, void* context, bool lineEnd);
// Writes to standard output as UTF-8; the context is ignored.
void ConsoleLogSink(const char16_t* text, void* context, bool lineEnd);

// Creates the two log files for tag and routes each channel whose file could be created to it;
// a channel whose file cannot be created keeps its current route.
void OpenLogFiles(StringPtr tag);
// Closes both log files; their channels go back to the debugger output.
void CloseLogFiles();

} // namespace Vexel
