#include "platform/instance_lock.h"

#include "common/log.h"
#include "platform/native_path.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace Vexel {

namespace {

// A start waits this long for the holder to listen (it may have just taken the lock) and to answer.
constexpr auto _CONNECT_PATIENCE = std::chrono::milliseconds(2000);
constexpr int _ANSWER_MILLISECONDS = 5000;
constexpr std::size_t _MAX_COMMAND_LINE = 65536;
constexpr auto _RETRY_INTERVAL = std::chrono::milliseconds(20);

// The user's own folder for the lock and the socket; "" when there is none that only the user may
// enter (another user's /tmp/vexel-<uid> or a link there is never used).
std::string LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime != nullptr && runtime[0] == '/' ? std::string(runtime) + "/vexel"
                                                                 : "/tmp/vexel-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat status;
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()
        || (status.st_mode & 077) != 0)
        return std::string();
    return folder;
}

bool SocketAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PeerIsThisUser(int socket)
{
    ucred peer = {};
    socklen_t size = sizeof(peer);
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

bool WaitFor(int socket, short events)
{
    pollfd entry{socket, events, 0};
    return ::poll(&entry, 1, _ANSWER_MILLISECONDS) == 1;
}

// Sends the command line to the holder and waits for its answer (one byte).
bool HandOver(const std::string& socketPath, StringPtr commandLine)
{
    sockaddr_un address;
    if (!SocketAddress(socketPath, address))
        return false;
    auto until = std::chrono::steady_clock::now() + _CONNECT_PATIENCE;
    for (;;) {
        int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return false;
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            std::string text = NarrowText(commandLine);
            bool sent = PeerIsThisUser(socket);
            for (std::size_t done = 0; sent && done < text.size();) {
                ssize_t wrote = ::send(socket, text.data() + done, text.size() - done, MSG_NOSIGNAL);
                sent = wrote > 0;
                done += sent ? std::size_t(wrote) : 0;
            }
            char answer = 0;
            bool answered = sent && ::shutdown(socket, SHUT_WR) == 0 && WaitFor(socket, POLLIN)
                         && ::recv(socket, &answer, 1, 0) == 1;
            ::close(socket);
            return answered;
        }
        ::close(socket);
        if (std::chrono::steady_clock::now() >= until)
            return false;
        // The holder takes the lock before it listens: a start in between waits for the socket.
        std::this_thread::sleep_for(_RETRY_INTERVAL);
    }
}

} // namespace

std::string InstanceKey(StringPtr name)
{
    std::string out;
    for (unsigned char c : NarrowText(name)) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "_%02x", c);
            out += hex;
        }
    }
    return out;
}

InstanceLock::~InstanceLock()
{
    Release();
}

void InstanceLock::Release()
{
    if (mSocket >= 0) {
        ::close(mSocket);
        ::unlink(mSocketPath.c_str());
        mSocket = -1;
    }
    if (mLock >= 0) {
        ::close(mLock);
        mLock = -1;
    }
}

InstanceClaim InstanceLock::Claim(StringPtr name, StringPtr commandLine, _dword patience)
{
    Release();
    std::string folder = LockFolder();
    if (folder.empty()) {
        TraceLog(u"[MC] No private folder for the instance lock");
        return InstanceClaim::_FAILED;
    }
    std::string base = folder + "/" + InstanceKey(name);
    std::string lockPath = base + ".lock";
    mSocketPath = base + ".socket";
    mLock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (mLock < 0) {
        TraceLog(u"[MC] Cannot open the instance lock %ls", WideText(lockPath.c_str()).Text());
        return InstanceClaim::_FAILED;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience);
    while (::flock(mLock, LOCK_EX | LOCK_NB) != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(_RETRY_INTERVAL);
    if (::flock(mLock, LOCK_EX | LOCK_NB) != 0) {
        ::close(mLock);
        mLock = -1;
        return HandOver(mSocketPath, commandLine) ? InstanceClaim::_HANDED_OVER : InstanceClaim::_FAILED;
    }
    // A socket file left by a holder that ended is in the way of a new one.
    ::unlink(mSocketPath.c_str());
    sockaddr_un address;
    mSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (mSocket < 0 || !SocketAddress(mSocketPath, address)
        || ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(mSocket, 8) != 0) {
        TraceLog(u"[MC] Cannot listen on %ls: later starts cannot hand over", WideText(mSocketPath.c_str()).Text());
        if (mSocket >= 0)
            ::close(mSocket);
        mSocket = -1;
    }
    return InstanceClaim::_FIRST;
}

bool InstanceLock::TakeCommandLine(String& commandLine)
{
    while (mSocket >= 0) {
        int peer = ::accept4(mSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return false;
        std::string text;
        bool complete = PeerIsThisUser(peer);
        char buffer[4096];
        // The start closes its side when all is sent.
        for (ssize_t got = 1; complete && got > 0;) {
            got = WaitFor(peer, POLLIN) ? ::recv(peer, buffer, sizeof(buffer), 0) : -1;
            if (got > 0)
                text.append(buffer, std::size_t(got));
            complete = got >= 0 && text.size() <= _MAX_COMMAND_LINE;
        }
        complete = complete && ::send(peer, "1", 1, MSG_NOSIGNAL) == 1;
        ::close(peer);
        if (complete) {
            commandLine = WideText(text.c_str());
            return true;
        }
    }
    return false;
}

} // namespace Vexel
