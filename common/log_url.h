// How an address appears in a trace line: scheme, host and path as they are, every query value and
// the fragment replaced by "…", and no user name or password. Session keys, signatures and
// passwords travel in queries, and a log is read by whoever the player sends it to.
#pragma once

#include "common/string.h"

namespace Vexel {

String LogURL(StringPtr url);

} // namespace Vexel
