// The operator server's answer about the player's login: name, current server, the server list,
// the log-off and IM addresses. Filled by the server-information request; read by the stage
// machine (change server, log-off, the kick command) and the title bar.
#pragma once

#include "common/array.h"
#include "common/string.h"

namespace Vexel {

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

} // namespace Vexel
