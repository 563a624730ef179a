// The operator server's answer about the player's login: name, current server, the server list,
// the log-off and IM addresses. Filled by the server-information request; read by the stage
// machine (change server, log-off, the kick command) and the title bar.
#pragma once

#include "common/array.h"
#include "common/string.h"

namespace Vexel {

class LauncherState;

// The largest server-information answer read (1 MiB): a real one is a few kilobytes, and a longer
// one is refused rather than collected.
inline constexpr _dword _MAX_SERVER_ANSWER = 1u << 20;

struct ServerInfo {
    String mStatus;
    String mUserName;
    String mImFlag;
    String mImURL;
    String mServerName;  // kept across answers once set
    String mLogoffURL;
    // The server list: names and addresses side by side.
    Array<String> mServerNames;
    Array<String> mServerURLs;
};

// The request address for the game page: the template with the page's login key (prefixed "S"
// when the request is signed) in place of "{<keyName>}" and the signature in place of "{sign}".
String ServerInfoRequestURL(const LauncherState& state, StringPtr pageURL);


} // namespace Vexel
