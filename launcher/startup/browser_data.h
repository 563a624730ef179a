// Where the embedded browser keeps what it stores for this launcher: cookies (a Mozilla-format text
// file that the server-information request reads), local storage and caches. They live under the
// user's XDG folders, apart per launcher (appName), never in the working directory.
#pragma once

#include "common/string.h"

namespace Vexel {

// $XDG_DATA_HOME/vexel/<appName>/browser
String BrowserDataDirectory(StringPtr appName);
// BrowserDataDirectory(appName)/cookies.txt
String BrowserCookieFile(StringPtr appName);
// $XDG_CACHE_HOME/vexel/<appName>/browser (default ~/.cache/...)
String BrowserCacheDirectory(StringPtr appName);

} // namespace Vexel
