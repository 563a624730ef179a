// The two clocks: local date and time, and a wrapping millisecond counter.
#pragma once

#include "common/types.h"

namespace Vexel {

struct LocalDateTime {
    _word mYear, mMonth, mDayOfWeek, mDay, mHour, mMinute, mSecond, mMilliseconds;
};

LocalDateTime GetLocalDateTime();
// Milliseconds of the monotonic clock cut to 32 bits: take durations as differences.
_dword GetTickMilliseconds();

} // namespace Vexel
