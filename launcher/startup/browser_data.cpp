/*
 * Joins path text only: no folder is created here, and an empty appName leaves an empty segment,
 * as in "/vexel//browser".
 */
#include "launcher/startup/browser_data.h"

#include "platform/system_info.h"

namespace Vexel {

String BrowserDataDirectory(StringPtr appName)
{
    return GetLocalDataDirectory() + u"/vexel/" + appName + u"/browser";
}

String BrowserCookieFile(StringPtr appName)
{
    return BrowserDataDirectory(appName) + u"/cookies.txt";
}

String BrowserCacheDirectory(StringPtr appName)
{
    return GetCacheDirectory() + u"/vexel/" + appName + u"/browser";
}

} // namespace Vexel
