#include "platform/process.h"

#include "common/array.h"
#include "common/log.h"
#include "common/string_formatter.h"
#include "platform/native_path.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <linux/close_range.h>
#include <sys/mman.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Vexel {

namespace {

// Output beyond this is read and dropped: the callers want a line or two.
constexpr std::size_t _MAX_OUTPUT = 65536;

std::vector<std::string> SplitArguments(StringPtr commandLine)
{
    Array<String> parts;
    StringFormatter::SplitCommandLine(commandLine, parts);
    std::vector<std::string> arguments;
    for (_dword i = 0; i < parts.Length(); i++)
        arguments.push_back(NarrowText(parts[i]));
    return arguments;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Where a program name without a directory is found: first the directory the program runs in
// (as the system this launcher came from does), then the PATH.
std::string ProgramPath(const std::string& program, const std::string& directory)
{
    if (program.find('/') != std::string::npos)
        return program;
    std::string local = (directory.empty() ? std::string(".") : directory) + "/" + program;
    // The child changes to directory before it starts the program, so the name is relative to it.
    return IsExecutableFile(local) ? "./" + program : program;
}

// Starts argv[0] (searched on the PATH when it has no "/"); with output >= 0 its standard output
// goes there. The child's id, or -1.
pid_t Launch(const std::vector<std::string>& arguments, const std::string& directory, int output)
{
    if (arguments.empty() || arguments[0].empty())
        return -1;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    bool ready = (output < 0 || posix_spawn_file_actions_adddup2(&actions, output, 1) == 0) &&
                 posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
                 (directory.empty() || posix_spawn_file_actions_addchdir_np(&actions, directory.c_str()) == 0);
    pid_t child = -1;
    int error = ready ? posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) : EINVAL;
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

int AwaitExit(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the program and leaves a thread to collect its exit status, so no finished child lingers.
bool Spawn(const std::vector<std::string>& arguments, const std::string& directory)
{
    pid_t child = Launch(arguments, directory, -1);
    if (child < 0)
        return false;
    std::thread([child] { AwaitExit(child); }).detach();
    return true;
}

std::string AbsolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;
    std::string result = resolved;
    std::free(resolved);
    return result;
}

} // namespace

bool StartProcess(StringPtr commandLine, StringPtr directory)
{
    std::vector<std::string> arguments = SplitArguments(commandLine);
    if (arguments.empty())
        return false;
    std::string where = NativePath(directory);
    for (char& c : arguments[0])
        if (c == '\\')
            c = '/';
    arguments[0] = ProgramPath(arguments[0], where);
    return Spawn(arguments, where);
}

int StartProgramBytes(const ByteBuffer& bytes, StringPtr commandLine)
{
    std::vector<std::string> arguments = SplitArguments(commandLine);
    if (arguments.empty())
        return -1;
    String name = WideText(arguments[0].c_str());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The memory file's name only shows in /proc; the kernel takes at most 249 bytes.
    std::string label = NarrowText(StringFormatter::GetFileName(name, true)).substr(0, 200);
    int fd = ::memfd_create(label.empty() ? "program" : label.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The mode a copy of the program takes (/proc/self/exe): the usual one of a program.
    bool ready = fd >= 0 && ::fchmod(fd, 0755) == 0;
    for (_dword written = 0; ready && written < bytes.Size();) {
        ssize_t count = ::write(fd, bytes.Data() + written, bytes.Size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        ready = count > 0;
        written += ready ? _dword(count) : 0;
    }
    // Sealed: neither this process nor anyone holding the descriptor can change it any more.
    ready = ready && ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    int report[2] = {-1, -1};
    ready = ready && ::pipe2(report, O_CLOEXEC) == 0;
    pid_t child = ready ? ::fork() : -1;
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec: another thread may hold a lock.
        ::close(report[0]);
        int keep[] = {fd, report[1]};
        int low = std::min(keep[0], keep[1]), high = std::max(keep[0], keep[1]);
        if (low > 3)
            ::close_range(3, unsigned(low - 1), 0);
        if (high > low + 1)
            ::close_range(unsigned(low + 1), unsigned(high - 1), 0);
        ::close_range(unsigned(high + 1), ~0u, 0);
        // A script's interpreter opens the program through /proc/self/fd: it must stay open.
        ::fcntl(fd, F_SETFD, 0);
        ::fexecve(fd, argv.data(), environ);
        int error = errno;
        ssize_t ignored = ::write(report[1], &error, sizeof(error));
        (void)ignored;
        ::_exit(127);
    }
    int error = ready ? 0 : errno;
    if (child > 0) {
        ::close(report[1]);
        report[1] = -1;
        // The pipe closes without a word when the exec succeeded.
        ssize_t count;
        do
            count = ::read(report[0], &error, sizeof(error));
        while (count < 0 && errno == EINTR);
        if (count > 0) {
            int ignored = 0;
            ProgramEnded(child, true, ignored);
            child = -1;
        }
    }
    for (int end : {fd, report[0], report[1]})
        if (end >= 0)
            ::close(end);
    if (child <= 0) {
        TraceLog(u"[MC] Cannot start %ls: %ls", name.Text(), WideText(std::strerror(error != 0 ? error : EINVAL)).Text());
        return -1;
    }
    return child;
}

bool ProgramEnded(int child, bool wait, int& exitCode)
{
    int status = 0;
    pid_t done;
    do
        done = ::waitpid(child, &status, wait ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == 0)
        return false;
    exitCode = done == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool RunProgramBytes(const ByteBuffer& bytes, StringPtr commandLine)
{
    int child = StartProgramBytes(bytes, commandLine);
    if (child < 0)
        return false;
    std::thread([child] { AwaitExit(child); }).detach();
    return true;
}
bool RunProgram(StringPtr file, StringPtr parameters)
{
    std::string program = NativePath(file);
    if (program.empty())
        return false;
    std::string path = ProgramPath(program, std::string());
    // A bare name that is no file here may still be a program on the PATH.
    bool executable = IsExecutableFile(path) || (path.find('/') == std::string::npos && ::access(path.c_str(), F_OK) != 0);
    if (executable) {
        std::vector<std::string> arguments = {path};
        for (std::string& argument : SplitArguments(parameters))
            arguments.push_back(std::move(argument));
        if (Spawn(arguments, std::string()))
            return true;
    }
    // A document or an address: the desktop's opener decides.
    return Spawn({"xdg-open", AbsolutePath(program)}, std::string());
}

bool ReadProgramOutput(StringPtr commandLine, String& output)
{
    std::vector<std::string> arguments = SplitArguments(commandLine);
    int ends[2];
    if (arguments.empty() || ::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    pid_t child = Launch(arguments, std::string(), ends[1]);
    ::close(ends[1]);
    std::string text;
    char block[4096];
    for (;;) {
        ssize_t done = child < 0 ? 0 : ::read(ends[0], block, sizeof(block));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        if (text.size() < _MAX_OUTPUT)
            text.append(block, std::size_t(done));
    }
    ::close(ends[0]);
    if (child < 0 || AwaitExit(child) != 0)
        return false;
    text.resize(std::min(text.size(), _MAX_OUTPUT));
    output = WideText(text.c_str());
    return true;
}

bool OpenWithShell(StringPtr commandLine)
{
    std::vector<std::string> arguments = SplitArguments(commandLine);
    return !arguments.empty() && Spawn({"xdg-open", arguments[0]}, std::string());
}

bool ReplaceProcess(StringPtr program)
{
    // The arguments exactly as given, NUL-separated, so none is split or joined on the way.
    std::string words;
    int file = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char buffer[4096];
    for (ssize_t got; (got = ::read(file, buffer, sizeof(buffer))) > 0;)
        words.append(buffer, std::size_t(got));
    ::close(file);
    std::string path = NativePath(program);
    std::vector<char*> argv{path.data()};
    for (std::size_t at = words.find('\0'); at != std::string::npos && at + 1 < words.size(); at = words.find('\0', at + 1))
        argv.push_back(words.data() + at + 1);
    argv.push_back(nullptr);
    ::execve(path.c_str(), argv.data(), environ);
    return false;
}

} // namespace Vexel
