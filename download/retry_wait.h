// How long a downloader waits before it tries a failed request again: a random time in [d/2, d]
// with d = min(first * 2^(n-1), cap) after the n-th failure in a row. This is the exponential
// back-off with jitter of curl's and aria2's retries: a failing server is not flooded, and many
// launchers that failed together do not come back together.
#pragma once

#include "common/types.h"

#include <random>

namespace Vexel {

struct RetryWait {
    _dword mFirstMs = 500;
    _dword mCapMs = 30000;

    // d for the failure count (0 for none).
    _dword Limit(_dword failures) const;
    // A wait in [d/2, d].
    _dword Pick(_dword failures, std::minstd_rand& random) const;
};

} // namespace Vexel
