// A small HTTP/1.1 server on 127.0.0.1 for download tests, with replies and faults the test picks:
// static bodies with single byte ranges, redirects, any status, a stall before the first byte, a
// connection cut after N body bytes, a slow drip, and of course any (wrong) bytes. It records every
// request it was sent. Connections are kept alive as a client expects.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VexelTest {

struct HttpReply {
    int mStatus = 200;
    std::string mBody;
    // Sent as the Location header when not empty.
    std::string mLocation;
    // Answer a "Range: bytes=a-b" or "bytes=a-" request with 206 and the part (416 past the end).
    bool mRanges = true;
    // Wait this long before answering; a stop of the server ends the wait.
    int mStallMs = 0;
    // Close the connection after this many body bytes (-1: send the whole body).
    long long mCutAfter = -1;
    // Send the body this many bytes at a time with this pause in between (0: all at once).
    std::size_t mDripBytes = 0;
    int mDripDelayMs = 0;
};

struct HttpRequestRecord {
    std::string mMethod;
    std::string mTarget;
    // Header names in lower case.
    std::map<std::string, std::string> mHeaders;
    // Which connection it came on: 1 for the first accepted, 2 for the next, ...
    int mConnection = 0;
    // When its head was read in full.
    std::chrono::steady_clock::time_point mArrived;

    std::string Header(const std::string& lowerName) const;
    std::string Path() const { return mTarget.substr(0, mTarget.find('?')); }
};

class HttpTestServer {
public:
    // Listens on 127.0.0.1 at a port the system picks.
    HttpTestServer();
    // Listens on another loopback address (such as "127.0.0.2"), at port (0: one the system picks).
    HttpTestServer(const std::string& address, int port);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Requests for path (the part before '?') get replies[0], replies[1], ..., the last one repeating.
    // Unknown paths get 404.
    void Serve(const std::string& path, std::vector<HttpReply> replies);
    void Serve(const std::string& path, const HttpReply& reply) { Serve(path, std::vector<HttpReply>{reply}); }

    int Port() const { return mPort; }
    std::string Url(const std::string& path) const;
    std::vector<HttpRequestRecord> Requests() const;
    std::vector<HttpRequestRecord> Requests(const std::string& path) const;
    // Waits until count requests for path have arrived; false after timeoutMs (a safety bound).
    bool WaitForRequests(const std::string& path, std::size_t count, int timeoutMs = 20000) const;
    // Forgets the requests recorded so far (a long run need not keep them all).
    void ClearRequests();
    // Requests whose answer is not fully sent yet (stalling, dripping or being written).
    int BusyAnswers() const;

    // Closes every connection and ends every stall; the destructor does it too.
    void Stop();

private:
    struct Route {
        // Shared with answers under way, so a large body is never copied per request.
        std::vector<std::shared_ptr<const HttpReply>> mReplies;
        std::size_t mServed = 0;
    };

    void AcceptLoop();
    void ServeConnection(int socket, int connection);
    bool Answer(int socket, const HttpRequestRecord& request);
    // more: further bytes follow at once (the kernel may hold these back to join them).
    bool SendAll(int socket, const char* data, std::size_t size, bool more = false);
    // Waits up to ms; false when the server is stopping.
    bool Pause(int ms);

    int mListen = -1;
    int mPort = 0;
    std::string mAddress = "127.0.0.1";
    std::thread mAcceptThread;

    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    bool mStopping = false;
    int mBusy = 0;
    std::map<std::string, Route> mRoutes;
    std::vector<HttpRequestRecord> mRequests;
    std::vector<int> mSockets;
    int mAccepted = 0;
    std::vector<std::thread> mConnections;
};

} // namespace VexelTest
