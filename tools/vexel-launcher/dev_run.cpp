#include "dev_run.h"

#include "launcher/check/launcher_check.h"
#include "platform/native_path.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace VexelLauncherProgram {

namespace {

namespace fs = std::filesystem;

// Edits settle this long before the launcher restarts: an editor's save is several events.
constexpr int _SETTLE_MILLISECONDS = 300;

volatile std::sig_atomic_t sStop = 0;

void RequestStop(int)
{
    sStop = 1;
}

// Editors' swap, backup and temporary files are not the folder's content.
bool IsScratch(const char* name)
{
    std::size_t length = std::strlen(name);
    auto endsWith = [&](const char* tail) {
        std::size_t size = std::strlen(tail);
        return length >= size && std::strcmp(name + length - size, tail) == 0;
    };
    return name[0] == '.' || name[0] == '#' || endsWith("~") || endsWith(".swp") || endsWith(".swx") ||
           endsWith(".tmp");
}

// The folder and every folder below it; a folder made later is watched once it appears.
bool Watch(int notify, const fs::path& directory)
{
    constexpr std::uint32_t _EVENTS = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;
    if (::inotify_add_watch(notify, directory.c_str(), _EVENTS) < 0)
        return false;
    std::error_code code;
    for (auto at = fs::recursive_directory_iterator(directory, code); !code && at != fs::recursive_directory_iterator();
         at.increment(code))
        if (at->is_directory(code))
            ::inotify_add_watch(notify, at->path().c_str(), _EVENTS);
    return true;
}

// The name of the last change that counts among the events waiting on notify; empty for none.
std::string ReadChanges(int notify)
{
    alignas(inotify_event) char buffer[8192];
    std::string changed;
    ssize_t length = ::read(notify, buffer, sizeof(buffer));
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && !IsScratch(event->name))
            changed = event->name;
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    return changed;
}

// What the check says of the folder: its errors and warnings, so each edit is judged as it lands.
void CheckFolder(const char* directory)
{
    Vexel::LauncherCheckReport report = Vexel::RunLauncherCheck(Vexel::WideText(directory));
    std::fputs(report.mErrors.c_str(), stderr);
    std::fputs(report.mWarnings.c_str(), stderr);
}

pid_t Start(const char* program, const char* directory, int count, char** arguments)
{
    std::vector<char*> argv{const_cast<char*>(program), const_cast<char*>(_DEV_RUN_OPTION),
                            const_cast<char*>(directory)};
    argv.insert(argv.end(), arguments, arguments + count);
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

int ExitStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

int RunDevelopment(const char* program, const char* directory, int count, char** arguments)
{
    if (!fs::is_regular_file(fs::path(directory) / "launcher.lua")) {
        std::fprintf(stderr, "vexel-launcher: --dev %s: no launcher.lua there ('vexel init %s' makes a launcher folder)\n",
                     directory, directory);
        return 2;
    }
    int notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notify < 0 || !Watch(notify, directory)) {
        std::fprintf(stderr, "vexel-launcher: --dev %s: cannot watch the folder (%s)\n", directory, std::strerror(errno));
        return 2;
    }
    struct sigaction action = {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    int result = 0;
    for (;;) {
        CheckFolder(directory);
        pid_t child = Start(program, directory, count, arguments);
        int pidfd = child > 0 ? int(::syscall(SYS_pidfd_open, child, 0)) : -1;
        if (pidfd < 0) {
            std::fprintf(stderr, "vexel-launcher: --dev: cannot start the launcher (%s)\n", std::strerror(errno));
            ::close(notify);
            return 1;
        }
        std::string changed;
        bool exited = false;
        while (!exited && changed.empty()) {
            pollfd waits[] = {{notify, POLLIN, 0}, {pidfd, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0 && errno != EINTR)
                break;
            if (sStop != 0)
                ::kill(child, SIGTERM);
            exited = (waits[1].revents & POLLIN) != 0;
            if ((waits[0].revents & POLLIN) != 0)
                changed = ReadChanges(notify);
        }
        // Let a save settle: more events within the pause belong to the same edit.
        while (!exited && !changed.empty()) {
            pollfd wait = {notify, POLLIN, 0};
            if (::poll(&wait, 1, _SETTLE_MILLISECONDS) <= 0)
                break;
            if (std::string later = ReadChanges(notify); !later.empty())
                changed = later;
        }
        if (!exited) {
            std::fprintf(stderr, "vexel-launcher: --dev: %s changed, restarting the launcher\n", changed.c_str());
            ::kill(child, SIGTERM);
            Watch(notify, directory);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pidfd);
        result = ExitStatus(status);
        if (exited || sStop != 0)
            break;
    }
    ::close(notify);
    return result;
}

} // namespace VexelLauncherProgram
