#include "e2e/demo_site_run.h"

#include "e2e/e2e_paths.h"
#include "support/test_support.h"

#include <httplib.h>

#include <sstream>

namespace VexelTest {

bool DemoSiteRun::Start(const std::string& workDirectory, const SiteOptions& options, int port)
{
    std::vector<std::string> command = {_DEMO_SITE, "--port", std::to_string(port)};
    if (!options.mData.empty())
        command.insert(command.end(), {"--data", options.mData});
    if (!options.mLauncher.empty())
        command.insert(command.end(), {"--launcher", options.mLauncher});
    if (options.mThrottle > 0)
        command.insert(command.end(), {"--throttle", std::to_string(options.mThrottle)});
    if (!options.mSignSecretFile.empty())
        command.insert(command.end(), {"--sign-secret-file", options.mSignSecretFile});
    if (!options.mPassword.empty())
        command.insert(command.end(), {"--password", options.mPassword});
    mOutput = workDirectory + "/demo-site.out";
    // A restart appends to the same output: only what this run writes counts.
    std::size_t before = ReadFileBytes(mOutput).size();
    mStartOffset = before;
    if (!mProcess.Start(command, workDirectory, {}, mOutput, workDirectory + "/demo-site.err"))
        return false;
    // The first line names the address once the socket listens.
    const std::string marker = "on http://127.0.0.1:";
    bool listening = Eventually([&]() {
        return ReadFileBytes(mOutput).find(marker, before) != std::string::npos || !mProcess.Running();
    });
    std::string text = ReadFileBytes(mOutput);
    std::size_t at = text.find(marker, before);
    if (!listening || at == std::string::npos)
        return false;
    mPort = std::stoi(text.substr(at + marker.size()));
    return true;
}

std::vector<std::string> DemoSiteRun::Requests() const
{
    std::vector<std::string> lines;
    std::string output = ReadFileBytes(mOutput);
    // The min keeps substr from throwing when the file is shorter than the offset.
    std::istringstream text(output.substr(std::min(mStartOffset, output.size())));
    for (std::string line; std::getline(text, line);)
        if (line.rfind("GET ", 0) == 0 || line.rfind("HEAD ", 0) == 0)
            lines.push_back(line);
    return lines;
}

std::vector<std::string> DemoSiteRun::Records() const
{
    std::vector<std::string> lines;
    std::istringstream text(HttpGet(mPort, "/_demo/records").mBody);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

bool DemoSiteRun::Answered(const std::string& targetPrefix, int status) const
{
    for (const std::string& line : Requests()) {
        // In "GET /site.js 200" the target starts at index 4 and the status follows the last
        // space. Only the start of the target is compared, so "/game/play.html" also matches a
        // request with a query.
        std::size_t target = line.find(' ') + 1;
        if (line.compare(target, targetPrefix.size(), targetPrefix) == 0 &&
            line.substr(line.rfind(' ') + 1) == std::to_string(status))
            return true;
    }
    return false;
}

HttpAnswer HttpGet(int port, const std::string& target, const std::vector<std::string>& headers)
{
    httplib::Client client("127.0.0.1", port);
    httplib::Headers fields;
    for (const std::string& header : headers) {
        // Only the first colon splits: "Range: bytes=299990-" becomes "Range" and "bytes=299990-".
        // The value must not be empty, or substr would throw.
        std::size_t colon = header.find(':');
        fields.emplace(header.substr(0, colon), header.substr(header.find_first_not_of(' ', colon + 1)));
    }
    HttpAnswer answer;
    httplib::Result result = client.Get(target.c_str(), fields);
    // Without an answer the status stays 0, which no HTTP reply has.
    if (!result)
        return answer;
    answer.mStatus = result->status;
    answer.mBody = result->body;
    answer.mLocation = result->get_header_value("Location");
    answer.mSetCookie = result->get_header_value("Set-Cookie");
    answer.mContentRange = result->get_header_value("Content-Range");
    return answer;
}

} // namespace VexelTest
