#include "platform/process.h"

#include "common/array.h"
#include "common/string_formatter.h"
#include "platform/native_path.h"

#include <cerrno>
#include <cstdlib>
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

// Starts argv[0] (searched on the PATH when it has no "/") and leaves a thread to collect its exit
// status, so no finished child lingers.
bool Spawn(const std::vector<std::string>& arguments, const std::string& directory)
{
    if (arguments.empty() || arguments[0].empty())
        return false;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    bool ready = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
                 (directory.empty() || posix_spawn_file_actions_addchdir_np(&actions, directory.c_str()) == 0);
    pid_t child = 0;
    int error = ready ? posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) : EINVAL;
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    std::thread([child] {
        int status;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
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

bool RunElevated(StringPtr file, StringPtr parameters)
{
    std::vector<std::string> arguments = {"pkexec", AbsolutePath(NativePath(file))};
    for (std::string& argument : SplitArguments(parameters))
        arguments.push_back(std::move(argument));
    return !file.IsEmpty() && Spawn(arguments, std::string());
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

bool OpenWithShell(StringPtr commandLine)
{
    std::vector<std::string> arguments = SplitArguments(commandLine);
    return !arguments.empty() && Spawn({"xdg-open", arguments[0]}, std::string());
}

} // namespace Vexel
