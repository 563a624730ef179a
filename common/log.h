// The two log channels, trace and error.
//
// A channel writes through its sink when it has one, else to the debugger output (standard error
// on this platform). Each line is a local time stamp "YYYY/MM/DD-hh:mm:ss ", the message (cut at
// 8191 units) and a line end: CR LF in log files, LF alone on standard error and output.
#pragma once

#include "common/types.h"

#include <cstdio>

namespace Vexel {

struct LogSink {
    void (*mWrite)(const char16_t* text, void* context, bool lineEnd) = _null;
    void* mContext = _null;
};

void TraceLog(const char16_t* format, ...);
void ErrorLog(const char16_t* format, ...);
// A failure: to the trace channel and, unless both channels share one sink, to the error channel.
void WarningLog(const char16_t* format, ...);
// True when both channels write through the same function and context (or neither has a sink).
bool LogChannelsShared();

// Both channels drop every message while logging is disabled.
void SetLogEnabled(bool enabled);
bool IsLogEnabled();

// Writes text to a console stream as UTF-8, each CR LF as LF alone.
void WriteConsoleText(std::FILE* stream, const char16_t* text);

// Where lines without a sink go (standard error); tests may redirect it.
using DebugOutputFunction = void (*)(const char16_t* text);
void SetDebugOutput(DebugOutputFunction output);
void WriteDebugOutput(const char16_t* text);

} // namespace Vexel
