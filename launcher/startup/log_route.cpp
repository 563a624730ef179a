/*
 * Decides where trace and error output go, from the first line of "mc.cfg" and one environment
 * variable, and undoes that at shutdown. The file name is relative, so RouteLogs gives the
 * intended answer only once the working directory has been entered. The process id in the log tag
 * keeps launchers running at the same time apart.
 */
#include "launcher/startup/log_route.h"

#include "common/engine_globals.h"
#include "common/string_formatter.h"
#include "common/text_buffer.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/log_file.h"
#include "platform/system_info.h"

#include <unistd.h>

namespace Vexel {

bool McConfigHas(StringPtr word)
{
    TextBuffer text;
    String line;
    if (!ReadFileToBuffer(text, u"mc.cfg"))
        return false;
    text.SetSeparators(u"");
    return text.ReadLine(line) && line.IndexOf(word) >= 0;
}

void RouteLogs()
{
    if (!McConfigHas(u"mclog") || IsDebuggerAttached())
        return;
    String debug;
    if (GetEnvironmentText(u"[VEXEL-DEBUG]", debug) && debug == u"YES") {
        EngineGlobals& globals = Globals();
        globals.mTraceSink = LogSink{ConsoleLogSink, _null};
        globals.mErrorSink = LogSink{ConsoleLogSink, _null};
        return;
    }
    OpenLogFiles(StringFormatter::Format(u"mc%d", int(::getpid())));
}

void CloseLogRoute()
{
    EngineGlobals& globals = Globals();
    // Each channel is tested by itself, so a sink other than the console one is not reset here.
    if (globals.mTraceSink.mWrite == ConsoleLogSink)
        globals.mTraceSink = LogSink();
    if (globals.mErrorSink.mWrite == ConsoleLogSink)
        globals.mErrorSink = LogSink();
    CloseLogFiles();
}

} // namespace Vexel
