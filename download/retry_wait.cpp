#include "download/retry_wait.h"

#include <algorithm>

namespace Vexel {

_dword RetryWait::Limit(_dword failures) const
{
    if (failures == 0)
        return 0;
    // Doubling stops at the cap (and long before the shift would overflow).
    _qword wait = _qword(mFirstMs) << std::min<_dword>(failures - 1, 31);
    return _dword(std::min<_qword>(wait, mCapMs));
}

_dword RetryWait::Pick(_dword failures, std::minstd_rand& random) const
{
    _dword limit = Limit(failures);
    return limit - _dword(random() % (limit / 2 + 1));
}

} // namespace Vexel
