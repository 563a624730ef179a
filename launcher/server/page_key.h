// The login key in a page's address: the word after "<name>=", found with a Perl-style regular
// expression over the UTF-16 text.
#pragma once

#include "common/string.h"

namespace Vexel {

// The first match of "<keyName>=\w+" in url, without "<keyName>="; else the same with altKeyName;
// else "". An empty name or a name that is no valid pattern matches nothing.
String PageKey(StringPtr url, StringPtr keyName, StringPtr altKeyName);

} // namespace Vexel
