/*
 * Runs a scripted HTTP server on loopback sockets, with one accept thread and one thread per
 * connection. A connection thread reads request heads one after another, records each, and lets
 * Answer pick the next reply for the path and send it with its stall, range, drip or cut. mLock
 * guards the routes, records, sockets, busy count and stop flag; mChanged wakes tests that wait
 * for requests as well as replies that sit in a pause. Serve a path before a client asks for it,
 * or the client gets a 404. Stop wakes everything, then joins the accept thread before the
 * connection threads.
 */
#include "support/http_test_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace VexelTest {

static std::string Lower(std::string text)
{
    // The parameter is unsigned because std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

static std::string Trim(const std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t");
    std::size_t last = text.find_last_not_of(" \t");
    // Blank text has to be caught first, as substr(npos) throws. For " a b" followed by a tab,
    // first is 1 and last is 3, which gives the 3 characters "a b".
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

static const char* StatusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Reads "bytes=a-b" or "bytes=a-"; false for anything else (then the whole body is sent).
static bool ParseRange(const std::string& header, long long& first, long long& last)
{
    // A comma means several ranges, which are not supported.
    if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos)
        return false;
    std::string spec = header.substr(6);
    std::size_t dash = spec.find('-');
    // A dash in front is the suffix form, such as "bytes=-500", and is not supported either.
    if (dash == std::string::npos || dash == 0)
        return false;
    try {
        first = std::stoll(spec.substr(0, dash));
        // "bytes=100-" has nothing after the dash; -1 marks the open end, and Answer turns it into
        // the last byte of the body.
        last = dash + 1 < spec.size() ? std::stoll(spec.substr(dash + 1)) : -1;
    } catch (const std::exception&) {
        // std::stoll throws when there is no number or when it does not fit 64 bits; both count as
        // no range.
        return false;
    }
    return first >= 0 && (last == -1 || last >= first);
}

std::string HttpRequestRecord::Header(const std::string& lowerName) const
{
    // ServeConnection stores the names in lower case, so a name with capitals finds nothing. A
    // missing header and an empty one look the same to the caller.
    auto found = mHeaders.find(lowerName);
    return found != mHeaders.end() ? found->second : std::string();
}

HttpTestServer::HttpTestServer() : HttpTestServer("127.0.0.1", 0) {}

// If the socket can not be set up, mListen stays -1, mPort stays 0 and no accept thread starts;
// Stop copes with that state.
HttpTestServer::HttpTestServer(const std::string& host, int port) : mAddress(host)
{
    // Tests start child processes while a server runs; close-on-exec keeps them from inheriting
    // the socket and holding the port open.
    mListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    // Allows binding a fixed port again while connections of an earlier server still linger in the
    // TIME_WAIT state.
    setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Only loopback addresses: test servers never listen where another machine could reach them.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 || (ntohl(address.sin_addr.s_addr) >> 24) != 127)
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    socklen_t length = sizeof(address);
    // With port 0 the system picks the port during bind, so getsockname has to read it back for
    // Port and Url.
    if (bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(mListen, 64) != 0 ||
        getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(mListen);
        mListen = -1;
        return;
    }
    mPort = ntohs(address.sin_port);
    // Started last, because the loop uses mListen at once.
    mAcceptThread = std::thread(&HttpTestServer::AcceptLoop, this);
}

HttpTestServer::~HttpTestServer()
{
    Stop();
}

void HttpTestServer::Stop()
{
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // A second call returns here, such as the destructor's after a test has called Stop
        // itself.
        if (mStopping)
            return;
        mStopping = true;
        mChanged.notify_all();
        // The shutdown makes a blocked recv or send return. Closing is left to the connection
        // threads, which own their sockets.
        for (int socket : mSockets)
            shutdown(socket, SHUT_RDWR);
    }
    // Closing a listening socket need not wake a thread blocked in accept4; on Linux shutting it
    // down does.
    if (mListen >= 0)
        shutdown(mListen, SHUT_RDWR);
    // Joined first: once the accept thread has ended nothing is added to mConnections, so the swap
    // below gets them all.
    if (mAcceptThread.joinable())
        mAcceptThread.join();
    {
        std::lock_guard<std::mutex> lock(mLock);
        // The threads are joined outside the lock, since each needs mLock to remove its socket
        // before it can end. Joining under the lock would deadlock.
        connections.swap(mConnections);
    }
    for (auto& connection : connections)
        connection.join();
    if (mListen >= 0)
        close(mListen);
    mListen = -1;
}

void HttpTestServer::Serve(const std::string& path, std::vector<HttpReply> replies)
{
    // A new list replaces the old one and starts again at its first reply. An answer under way
    // keeps its old reply alive through the shared pointer. An empty list acts like an unknown
    // path.
    Route route;
    for (HttpReply& reply : replies)
        route.mReplies.push_back(std::make_shared<const HttpReply>(std::move(reply)));
    std::lock_guard<std::mutex> lock(mLock);
    mRoutes[path] = std::move(route);
}

std::string HttpTestServer::Url(const std::string& path) const
{
    return "http://" + mAddress + ":" + std::to_string(mPort) + path;
}

std::vector<HttpRequestRecord> HttpTestServer::Requests() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mRequests;
}

std::vector<HttpRequestRecord> HttpTestServer::Requests(const std::string& path) const
{
    std::vector<HttpRequestRecord> result;
    for (auto& request : Requests())
        if (request.Path() == path)
            result.push_back(request);
    return result;
}

bool HttpTestServer::WaitForRequests(const std::string& path, std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mLock);
    // The condition is tested before the first wait, so requests that have already arrived count.
    // ClearRequests takes them out of the count again.
    return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        std::size_t seen = 0;
        for (auto& request : mRequests)
            seen += request.Path() == path ? 1 : 0;
        return seen >= count;
    });
}

void HttpTestServer::ClearRequests()
{
    std::lock_guard<std::mutex> lock(mLock);
    mRequests.clear();
}

int HttpTestServer::BusyAnswers() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mBusy;
}

void HttpTestServer::AcceptLoop()
{
    for (;;) {
        int socket = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
        // Taken only after accept4 returns, so waiting for a client does not block the other
        // threads.
        std::lock_guard<std::mutex> lock(mLock);
        if (socket < 0) {
            if (mStopping)
                return;
            continue;
        }
        // Stop has already gone through mSockets by now and would not shut this one down, so it is
        // closed here and gets no thread.
        if (mStopping) {
            close(socket);
            return;
        }
        // Answers go out as they are written: a small last segment must not wait for the
        // client's delayed acknowledgement.
        int yes = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        mSockets.push_back(socket);
        // Socket and thread are registered under one lock, so Stop sees both or neither. The first
        // connection gets number 1.
        mConnections.emplace_back(&HttpTestServer::ServeConnection, this, socket, ++mAccepted);
    }
}

bool HttpTestServer::Pause(int ms)
{
    std::unique_lock<std::mutex> lock(mLock);
    // wait_for returns the condition's value, true when stopping, hence the negation. New requests
    // also notify mChanged, but the condition is still false then and the wait goes on.
    return !mChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return mStopping; });
}

bool HttpTestServer::SendAll(int socket, const char* data, std::size_t size, bool more)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the whole test program. send may take only part of the data, which is why this
        // loops.
        ssize_t sent = send(socket, data, size, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
        if (sent <= 0)
            return false;
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

void HttpTestServer::ServeConnection(int socket, int connection)
{
    // Lives as long as the connection: what was received behind one blank line is taken as the
    // start of the next request.
    std::string pending;
    char chunk[4096];
    for (;;) {
        std::size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            ssize_t got = recv(socket, chunk, sizeof(chunk), 0);
            // 0 means the client closed or Stop shut the socket down, and a negative value is an
            // error. A head received only in part is dropped without a record.
            if (got <= 0) {
                end = std::string::npos;
                break;
            }
            pending.append(chunk, std::size_t(got));
        }
        if (end == std::string::npos)
            break;
        std::string head = pending.substr(0, end);
        pending.erase(0, end + 4);

        HttpRequestRecord request;
        request.mConnection = connection;
        request.mArrived = std::chrono::steady_clock::now();
        std::size_t lineEnd = head.find("\r\n");
        std::string line = head.substr(0, lineEnd);
        std::size_t space = line.find(' ');
        request.mMethod = line.substr(0, space);
        // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so 8 - 3 - 1 = 4 characters from
        // position 4 give "/a?b".
        request.mTarget = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
        while (lineEnd != std::string::npos) {
            std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            // The head was cut before its final line break, so the last header has none after it:
            // lineEnd is npos, the rest is taken and the loop ends.
            std::string header = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            std::size_t colon = header.find(':');
            if (colon != std::string::npos)
                request.mHeaders[Lower(header.substr(0, colon))] = Trim(header.substr(colon + 1));
        }
        {
            std::lock_guard<std::mutex> lock(mLock);
            mRequests.push_back(request);
            // Busy from the moment the request is seen, so a test that saw it also sees the answer busy.
            mBusy++;
            mChanged.notify_all();
        }
        if (!Answer(socket, request))
            break;
    }
    std::lock_guard<std::mutex> lock(mLock);
    // Removal and close happen under one lock. Otherwise Stop could shut down a number that the
    // system had already given to another socket.
    mSockets.erase(std::find(mSockets.begin(), mSockets.end(), socket));
    close(socket);
}

bool HttpTestServer::Answer(int socket, const HttpRequestRecord& request)
{
    static const HttpReply sNotFound = [] {
        HttpReply reply;
        reply.mStatus = 404;
        reply.mBody = "not found";
        return reply;
    }();
    std::shared_ptr<const HttpReply> chosen;
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto route = mRoutes.find(request.Path());
        if (route != mRoutes.end() && !route->second.mReplies.empty()) {
            Route& found = route->second;
            // The index stops at the last reply: with two replies, requests get 0, 1, 1 and so on.
            // The check for an empty list above keeps size() - 1 from wrapping.
            chosen = found.mReplies[std::min(found.mServed, found.mReplies.size() - 1)];
            found.mServed++;
        }
    }
    const HttpReply& reply = chosen ? *chosen : sNotFound;
    // Takes back the mBusy++ of ServeConnection on every way out of this function, early returns
    // included.
    struct BusyGuard {
        HttpTestServer* mServer;
        ~BusyGuard()
        {
            std::lock_guard<std::mutex> lock(mServer->mLock);
            mServer->mBusy--;
        }
    } guard{this};

    if (reply.mStallMs > 0 && !Pause(reply.mStallMs))
        return false;

    int status = reply.mStatus;
    std::string_view body = reply.mBody;
    std::string contentRange;
    long long first = 0, last = 0;
    long long size = (long long)body.size();
    // Only a 200 becomes a partial answer; a scripted redirect or error goes out as it is.
    if (reply.mRanges && status == 200 && ParseRange(request.Header("range"), first, last)) {
        if (first >= size) {
            status = 416;
            body = {};
            contentRange = "bytes */" + std::to_string(size);
        } else {
            // With a body of 10 bytes, "bytes=4-" and "bytes=4-99" both end at 9: 6 bytes are sent
            // as "bytes 4-9/10".
            last = last == -1 || last >= size ? size - 1 : last;
            status = 206;
            body = body.substr(std::size_t(first), std::size_t(last - first + 1));
            contentRange = "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size);
        }
    }

    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
    // Gives the full length even when the reply is to be cut, so the client can tell that bytes
    // are missing.
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (!contentRange.empty())
        head += "Content-Range: " + contentRange + "\r\n";
    if (!reply.mLocation.empty())
        head += "Location: " + reply.mLocation + "\r\n";
    head += "Accept-Ranges: bytes\r\nConnection: keep-alive\r\n\r\n";
    std::size_t length = request.mMethod == "HEAD" ? 0 : body.size();
    // A cut at or past the end is no cut: mCutAfter 5 with a 3-byte body sends everything and
    // keeps the connection.
    bool cut = reply.mCutAfter >= 0 && std::size_t(reply.mCutAfter) < length;
    if (cut)
        length = std::size_t(reply.mCutAfter);
    // The head shares its segment with the first body bytes when those follow at once.
    if (!SendAll(socket, head.data(), head.size(), length > 0))
        return false;
    if (request.mMethod == "HEAD")
        return true;

    // Without a drip the step is the whole length and the loop runs once. With 10 bytes and
    // mDripBytes 4 the pieces are 4, 4 and 2.
    std::size_t step = reply.mDripBytes > 0 ? reply.mDripBytes : std::max<std::size_t>(length, 1);
    for (std::size_t offset = 0; offset < length; offset += step) {
        if (offset > 0 && reply.mDripDelayMs > 0 && !Pause(reply.mDripDelayMs))
            return false;
        if (!SendAll(socket, body.data() + offset, std::min(step, length - offset)))
            return false;
    }
    // False makes ServeConnection close the connection, which is what the client sees as the cut.
    return !cut;
}

} // namespace VexelTest
