#include "platform/system_info.h"

#include "common/engine_globals.h"
#include "common/string_formatter.h"
#include "platform/native_path.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace Vexel {

namespace {

constexpr _qword _COUNTER_FREQUENCY = 1000000000;  // the counter counts nanoseconds

// An XDG base directory: the variable when it holds an absolute path, else home + fallback.
String BaseDirectory(const char* variable, const char16_t* fallback)
{
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return WideText(value);
    String home = GetProfileDirectory();
    return home.IsEmpty() ? String() : home + fallback;
}

// File systems without a backing device (proc, sysfs, tmpfs, ...) as /proc/filesystems marks them.
std::vector<std::string> PseudoFileSystems()
{
    std::vector<std::string> names;
    std::ifstream list("/proc/filesystems");
    std::string line;
    // Lines look like "nodev", a tab and "proc"; the search from position 5 skips the tab and
    // yields "proc". Types with a backing device have no "nodev" and are passed over.
    while (std::getline(list, line))
        if (line.compare(0, 5, "nodev") == 0)
            names.push_back(line.substr(line.find_first_not_of(" \t", 5)));
    return names;
}

// /proc/self/mounts writes blanks and the like in paths as "\ooo" octal escapes.
std::string UnescapeMountPath(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); i++) {
        // "\040" becomes (0 << 6) | (4 << 3) | 0 = 32, a blank. A backslash with fewer than three
        // characters after it is copied as it stands.
        if (text[i] == '\\' && text.size() - i >= 4) {
            out += char(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

String GetModulePath()
{
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return String();
    path[length] = 0;
    // A program started from checked bytes in a memory file (process.h) goes by the name it was
    // started under, its first argument.
    if (std::string_view(path).starts_with("/memfd:")) {
        std::ifstream commandLine("/proc/self/cmdline", std::ios::binary);
        std::string first;
        if (std::getline(commandLine, first, '\0') && !first.empty() && first[0] == '/')
            return WideText(first.c_str());
    }
    return WideText(path);
}

String GetProfileDirectory()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != 0)
        return WideText(home);
    // The strings of the found entry lie in buffer, so pw_dir has to be converted before this
    // function returns.
    passwd entry;
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof(buffer), &found) != 0 || found == nullptr)
        return String();
    return WideText(found->pw_dir);
}

String GetLocalDataDirectory()
{
    return BaseDirectory("XDG_DATA_HOME", u"/.local/share");
}

String GetConfigDirectory()
{
    return BaseDirectory("XDG_CONFIG_HOME", u"/.config");
}

String GetCacheDirectory()
{
    return BaseDirectory("XDG_CACHE_HOME", u"/.cache");
}

String GetDesktopDirectory()
{
    String home = GetProfileDirectory();
    if (home.IsEmpty())
        return String();
    // Lines read XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute path in quotes.
    std::ifstream dirs(NativePath(GetConfigDirectory() + u"/user-dirs.dirs"));
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=\"";
    while (std::getline(dirs, line)) {
        // The key includes the opening quote, so the line needs at least one character more;
        // otherwise that same quote would pass for the closing one.
        if (line.compare(0, key.size(), key) != 0 || line.size() < key.size() + 1 || line.back() != '"')
            continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // With home /home/u, the value $HOME/Desk gives /home/u/Desk: the five characters of $HOME
        // are cut and the rest is appended.
        if (value.compare(0, 5, "$HOME") == 0)
            return home + WideText(value.c_str() + 5);
        if (!value.empty() && value[0] == '/')
            return WideText(value.c_str());
    }
    return home + u"/Desktop";
}

Array<String> ListDataVolumes()
{
    Array<String> volumes;
    std::vector<dev_t> seen;
    String profile = GetProfileDirectory();
    struct stat status;
    if (!profile.IsEmpty() && ::stat(NativePath(profile).c_str(), &status) == 0) {
        volumes.Append(profile);
        seen.push_back(status.st_dev);
    }
    std::vector<std::string> pseudo = PseudoFileSystems();
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, where, type, options;
        if (!(fields >> device >> where >> type >> options))
            continue;
        where = UnescapeMountPath(where);
        if (!IsPlayerMountPoint(WideText(where.c_str())))
            continue;
        bool readOnly = ("," + options + ",").find(",ro,") != std::string::npos;
        if (readOnly || std::find(pseudo.begin(), pseudo.end(), type) != pseudo.end())
            continue;
        if (::stat(where.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || ::access(where.c_str(), W_OK) != 0)
            continue;
        if (std::find(seen.begin(), seen.end(), status.st_dev) != seen.end())
            continue;
        seen.push_back(status.st_dev);
        volumes.Append(WideText(where.c_str()));
    }
    return volumes;
}

bool IsPlayerMountPoint(StringPtr path)
{
    // /mnt itself is the traditional place for a volume mounted by hand.
    if (path.Compare(u"/mnt") == 0)
        return true;
    for (const char16_t* parent : {u"/media/", u"/run/media/", u"/mnt/"}) {
        String prefix(parent);
        if (path.Length() > prefix.Length() && path.StartsWith(prefix))
            return true;
    }
    return false;
}

String GetMACAddress()
{
    char host[256] = {};
    if (::gethostname(host, sizeof(host) - 1) != 0)
        return String();
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo* addresses = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &addresses) != 0 || addresses == nullptr)
        return String();
    // Copied out because the address list is freed right after. The hints ask for AF_INET, which
    // makes the cast to sockaddr_in valid.
    in_addr wanted = reinterpret_cast<sockaddr_in*>(addresses->ai_addr)->sin_addr;
    ::freeaddrinfo(addresses);

    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return String();
    // Points into the interfaces list, so the list may be freed only after the second loop has
    // compared names.
    const char* name = nullptr;
    for (ifaddrs* at = interfaces; at != nullptr && name == nullptr; at = at->ifa_next) {
        if (at->ifa_addr != nullptr && at->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<sockaddr_in*>(at->ifa_addr)->sin_addr.s_addr == wanted.s_addr)
            name = at->ifa_name;
    }
    String result;
    // getifaddrs gives a separate entry per address: the first loop finds the interface name
    // through its IPv4 entry, this one finds the AF_PACKET entry of that name, which holds the
    // hardware address.
    for (ifaddrs* at = interfaces; at != nullptr && name != nullptr; at = at->ifa_next) {
        if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_PACKET || std::strcmp(at->ifa_name, name) != 0)
            continue;
        auto* link = reinterpret_cast<sockaddr_ll*>(at->ifa_addr);
        if (link->sll_halen != 6)
            break;  // loopback and tunnels have no six-byte hardware address
        const unsigned char* a = link->sll_addr;
        result = StringFormatter::Format(u"%.2X:%.2X:%.2X:%.2X:%.2X:%.2X", a[0], a[1], a[2], a[3], a[4], a[5]);
        break;
    }
    ::freeifaddrs(interfaces);
    return result;
}

bool IsMainThread()
{
    return Globals().mMainThread == std::this_thread::get_id();
}

bool IsDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The line holds the tracer's process id, or 0 when there is none; strtol skips the tab in
    // front of the number.
    while (std::getline(status, line))
        if (line.compare(0, 10, "TracerPid:") == 0)
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    return false;
}

_qword GetPerformanceCounter()
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are widened before the multiplication: 2 s and 5 ns give 2000000005.
    return _qword(now.tv_sec) * _COUNTER_FREQUENCY + _qword(now.tv_nsec);
}

double ElapsedMilliseconds(_qword start, _qword end)
{
    // The unsigned difference is read as signed, so readings in reverse order give a negative
    // time: 1500000 counts are 1.5 ms, and start 500 with end 200 counts as -300 ns.
    return double(std::int64_t(end - start)) / double(_COUNTER_FREQUENCY) * 1000.0;
}

} // namespace Vexel
