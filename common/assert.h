// Consistency checks: a failed check writes a report to the error log and the program goes on.
#pragma once

namespace Vexel {

// Writes "Build Date : ...\r\nAssertion Failed : <expression>\r\n<file>:<line>" to the error log.
void Assert(const char16_t* expression, const char16_t* file, int line);
void Assert(const char* expression, const char* file, int line);

// The build date shown in reports ("Jun 13 2015").
const char16_t* BuildDate();

} // namespace Vexel

// Checks a condition; on failure reports the condition's text and evaluates to false.
#define VEXEL_CHECK(condition) \
    ((condition) ? true : (::Vexel::Assert(#condition, __FILE__, __LINE__), false))
