// The demo operator site as the launcher meets it: a `vexel-demo-site` process on 127.0.0.1, with
// a plain HTTP client to look at it and at what it recorded.
#pragma once

#include "e2e/child_process.h"

#include <string>
#include <vector>

namespace VexelTest {

struct SiteOptions {
    std::string mData;      // --data: the loaders and their revocation list
    std::string mLauncher;  // --launcher: the program offered for self-update
    long long mThrottle = 0;
    std::string mSignSecretFile;
    std::string mPassword;  // --password: the login's (empty: the site's default)
};

class DemoSiteRun {
public:
    // Starts the site in workDirectory at a port the system picks, or at port when not 0.
    bool Start(const std::string& workDirectory, const SiteOptions& options, int port = 0);
    // Ends it at once (SIGKILL), keeping the port for a restart.
    void Kill() { mProcess.Kill(); }
    void Stop() { mProcess.Stop(); }
    bool Running() { return mProcess.Running(); }

    int Port() const { return mPort; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }
    // The requests this run of it answered, one "METHOD TARGET STATUS" line each.
    std::vector<std::string> Requests() const;
    // What GET /_demo/records gives: channel reports and server-information checks.
    std::vector<std::string> Records() const;
    bool Answered(const std::string& targetPrefix, int status = 200) const;

private:
    ChildProcess mProcess;
    std::string mOutput;
    int mPort = 0;
    std::size_t mStartOffset = 0;  // where this run's lines begin in the output
};

struct HttpAnswer {
    int mStatus = 0;  // 0: no answer
    std::string mBody;
    std::string mLocation;
    std::string mSetCookie;
    std::string mContentRange;
};

// A GET on 127.0.0.1 without following redirects; headers as "Name: value" lines.
HttpAnswer HttpGet(int port, const std::string& target, const std::vector<std::string>& headers = {});

} // namespace VexelTest
