/*
 * Reads the system's wall clock for calendar time and its monotonic clock for measuring durations.
 */
#include "common/clock.h"

#include <ctime>

namespace Vexel {

LocalDateTime GetLocalDateTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return LocalDateTime{_word(local.tm_year + 1900), _word(local.tm_mon + 1), _word(local.tm_wday),
                         _word(local.tm_mday),        _word(local.tm_hour),    _word(local.tm_min),
                         _word(local.tm_sec),         _word(now.tv_nsec / 1000000)};
}

_dword GetTickMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x10 is 32 milliseconds.
    return _dword(_qword(now.tv_sec) * 1000 + _qword(now.tv_nsec) / 1000000);
}

} // namespace Vexel
