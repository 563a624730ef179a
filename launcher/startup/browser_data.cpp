#include "launcher/startup/browser_data.h"

#include "launcher/core/launcher_state.h"
#include "platform/system_info.h"

namespace Vexel {

namespace {

String AppName()
{
    return LauncherState::sSingleton != _null ? LauncherState::sSingleton->mAppName : String(u"vexel");
}

} // namespace

String BrowserDataDirectory()
{
    return GetLocalDataDirectory() + u"/vexel/" + AppName() + u"/browser";
}

String BrowserCookieFile()
{
    return BrowserDataDirectory() + u"/cookies.txt";
}

String BrowserCacheDirectory()
{
    return GetCacheDirectory() + u"/vexel/" + AppName() + u"/browser";
}

} // namespace Vexel
