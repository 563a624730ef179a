#include "e2e/child_process.h"

#include "support/test_support.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace VexelTest {

ChildProcess::~ChildProcess()
{
    Stop();
}

bool ChildProcess::Start(const std::vector<std::string>& command, const std::string& directory,
                         const std::map<std::string, std::string>& environment, const std::string& outputFile,
                         const std::string& errorFile)
{
    mOutputFile = outputFile;
    mErrorFile = errorFile;
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; entry++) {
        const char* equals = std::strchr(*entry, '=');
        if (equals != nullptr)
            variables[std::string(*entry, std::size_t(equals - *entry))] = equals + 1;
    }
    for (const auto& [name, value] : environment) {
        if (value.empty())
            variables.erase(name);
        else
            variables[name] = value;
    }
    std::vector<std::string> envTexts;
    for (const auto& [name, value] : variables)
        envTexts.push_back(name + "=" + value);
    std::vector<char*> envp, argv;
    // envp and argv hold pointers into envTexts and arguments, so neither vector may grow or go
    // away between here and the spawn.
    for (std::string& text : envTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = command;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_APPEND keeps what an earlier run wrote to the same path.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // argv[0] is taken as a path, without a search of PATH, so command needs at least one entry.
    int result = posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    mExitCode = -1;
    if (result != 0)
        mPid = -1;
    return result == 0;
}

bool ChildProcess::Running()
{
    if (mPid <= 0)
        return false;
    int status = 0;
    pid_t ended = waitpid(mPid, &status, WNOHANG);
    if (ended == 0)
        return true;
    // A child ended by a signal, or a failed waitpid, gives -1. Clearing mPid afterwards keeps
    // later calls from signalling a pid the system may have given to another process.
    mExitCode = ended == mPid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    mPid = -1;
    return false;
}

bool ChildProcess::WaitForExit()
{
    return WaitUntil([this]() { return !Running(); });
}

void ChildProcess::Stop()
{
    if (!Running())
        return;
    kill(mPid, SIGTERM);
    if (!WaitForExit())
        Kill();
}

void ChildProcess::Kill()
{
    if (!Running())
        return;
    kill(mPid, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught, so this wait may block; it reaps the child and leaves no zombie.
    waitpid(mPid, &status, 0);
    mPid = -1;
    mExitCode = -1;
}

std::string ChildProcess::Output() const
{
    return ReadFileBytes(mOutputFile);
}

std::string ChildProcess::Errors() const
{
    return ReadFileBytes(mErrorFile);
}

bool RunTool(const std::vector<std::string>& command, const std::filesystem::path& folder)
{
    ChildProcess tool;
    return tool.Start(command, "", {}, (folder / "tool.out").string(), (folder / "tool.err").string()) && tool.WaitForExit() &&
           tool.ExitCode() == 0;
}

} // namespace VexelTest
