#include "common/assert.h"

#include "common/engine_globals.h"
#include "common/log.h"
#include "common/memory.h"
#include "common/string_encoding.h"
#include "common/string_formatter.h"

#ifndef VEXEL_BUILD_DATE
#define VEXEL_BUILD_DATE __DATE__
#endif

namespace Vexel {

const char16_t* BuildDate()
{
    // Converted once on first use and kept for the rest of the run.
    static const char16_t* sDate = StringEncoding::UTF8ToUnicode(_null, 0, VEXEL_BUILD_DATE);
    return sDate != _null ? sDate : u"";
}

void Assert(const char16_t* expression, const char16_t* file, int line)
{
    String report = StringFormatter::Format(u"Build Date : %ls\r\nAssertion Failed : %ls\r\n%ls:%d", BuildDate(),
                                            expression, file, line);
    ErrorLog(u"%ls", report.Text());
    if (auto reported = Globals().mAssertReported)
        reported(report.Text());
}

// Serves VEXEL_CHECK, whose texts are narrow; the wide copies are needed only until the report is
// written.
void Assert(const char* expression, const char* file, int line)
{
    char16_t* wideExpression = StringEncoding::UTF8ToUnicode(_null, 0, expression);
    char16_t* wideFile = StringEncoding::UTF8ToUnicode(_null, 0, file);
    Assert(wideExpression, wideFile, line);
    Free(wideExpression);
    Free(wideFile);
}

} // namespace Vexel
