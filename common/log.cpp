/*
 * Formats log messages into stamped lines and sends them to a channel's sink, or to a replaceable
 * output function when the channel has none. The public log functions pick a sink and hand their
 * arguments to one shared writer, which drops the message if logging is off. The switch and both
 * sinks live in the engine globals, while the fallback output is an atomic kept here, so it can be
 * swapped while other threads log.
 */
#include "common/log.h"

#include "common/clock.h"
#include "common/engine_globals.h"
#include "common/memory.h"
#include "common/string_encoding.h"
#include "common/string_formatter.h"

#include <cstdio>
#include <mutex>

namespace Vexel {

void WriteConsoleText(std::FILE* stream, const char16_t* text)
{
    // The converted text belongs to this function, which must Free it; null text is written as an
    // empty string.
    char* narrow = StringEncoding::UnicodeToUTF8(_null, 0, text != _null ? text : u"");
    if (narrow == _null)
        return;
    // Terminals and tools here end lines in LF alone; a CR before it would show.
    char* to = narrow;
    // Compacts in place: "a\r\nb" becomes "a\nb", while a lone CR stays. Reading from[1] is in
    // bounds because it is at worst the terminator.
    for (const char* from = narrow; *from != 0; from++)
        if (!(from[0] == '\r' && from[1] == '\n'))
            *to++ = *from;
    *to = 0;
    std::fputs(narrow, stream);
    Free(narrow);
}

static void StandardErrorOutput(const char16_t* text)
{
    WriteConsoleText(stderr, text);
}

static std::atomic<DebugOutputFunction> sDebugOutput{StandardErrorOutput};

void SetDebugOutput(DebugOutputFunction output)
{
    sDebugOutput = output != _null ? output : StandardErrorOutput;
}

void WriteDebugOutput(const char16_t* text)
{
    sDebugOutput.load()(text);
}

void SetLogEnabled(bool enabled)
{
    Globals().mLogEnabled = enabled;
}

bool IsLogEnabled()
{
    return Globals().mLogEnabled;
}

static void WriteLine(const LogSink& sink, const char16_t* format, va_list arguments)
{
    if (!Globals().mLogEnabled)
        return;
    char16_t message[StringFormatter::_FORMAT_BUFFER];
    StringFormatter::FormatArgs(message, StringFormatter::_FORMAT_BUFFER, format, arguments);
    LocalDateTime now = GetLocalDateTime();
    char16_t stamp[32];
    StringFormatter::FormatTo(stamp, 32, u"%.4d/%.2d/%.2d-%.2d:%.2d:%.2d ", now.mYear, now.mMonth, now.mDay,
                              now.mHour, now.mMinute, now.mSecond);
    // Worker threads log too: one line at a time, so lines never interleave inside a sink.
    static std::mutex sLineLock;
    // The lock is held across the sink calls and is not recursive, so a sink or output function
    // must not log.
    std::lock_guard<std::mutex> lock(sLineLock);
    if (sink.mWrite != _null) {
        // The stamp leaves the line open and the message closes it; the debug output has no such
        // flag, so it gets its own line feed.
        sink.mWrite(stamp, sink.mContext, false);
        sink.mWrite(message, sink.mContext, true);
    } else {
        WriteDebugOutput(stamp);
        WriteDebugOutput(message);
        WriteDebugOutput(u"\n");
    }
}

void TraceLog(const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteLine(Globals().mTraceSink, format, arguments);
    va_end(arguments);
}

void ErrorLog(const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteLine(Globals().mErrorSink, format, arguments);
    va_end(arguments);
}

void WarningLog(const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteLine(Globals().mTraceSink, format, arguments);
    va_end(arguments);
    if (!LogChannelsShared()) {
        // The first WriteLine used up the argument list, so it is started again for the second.
        va_start(arguments, format);
        WriteLine(Globals().mErrorSink, format, arguments);
        va_end(arguments);
    }
}

bool LogChannelsShared()
{
    const EngineGlobals& globals = Globals();
    return globals.mTraceSink.mWrite == globals.mErrorSink.mWrite &&
           globals.mTraceSink.mContext == globals.mErrorSink.mContext;
}

} // namespace Vexel
