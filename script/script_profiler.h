// Records of the script profiler and the allocation report (kept by LuaScriptManager).
#pragma once

#include "common/string.h"

namespace Vexel {

struct ProfileRecord {
    String mName;          // "Class.member", "Class.property(get)", a global's name, or the script's name
    bool mCFunc = false;   // a native function
    String mSource;        // script functions: where they are defined ("" when unknown)
    int mLine = 0;
    _dword mCount = 0;
    _qword mStart = 0;     // counter value when the running call began
    _qword mTotal = 0;     // counter ticks
};

struct AllocationRecord {
    _dword mTotal = 0;  // bytes
    _dword mCount = 0;
};

// The high-resolution counter: nanoseconds of the monotonic clock.
_qword ProfileCounter();
double CounterToMilliseconds(_qword ticks);

} // namespace Vexel
