// The host of an address as the launcher reads it from the texts operators write: split at "/"
// (pieces trimmed of blanks and tabs), pieces starting with "http" in any case skipped (the
// scheme), the first non-empty one cut at ":" (the port). The cookie lookup and the loader's CDN
// addresses take the host the same way.
#pragma once

#include "common/string.h"

namespace Vexel {

String UrlHost(StringPtr url);

} // namespace Vexel
