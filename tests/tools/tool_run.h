// Runs the built vexel tool with its standard output and error captured, for the tests of its
// commands.
#pragma once

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Starts the vexel tool directly, without a shell, so arguments holding spaces, line breaks or
// non-ASCII text arrive unchanged. Output goes to two files in the caller's temporary directory,
// which are read back into a Result once the process has ended.
extern char** environ;

namespace VexelTest {

// mExit stays -1 when the tool could not be started or did not exit normally.
struct Result {
    int mExit = -1;
    std::string mOut;
    std::string mErr;
};

// VEXEL_TOOL names the program; otherwise it sits at tools/vexel in this test's build directory.
inline std::string ToolPath()
{
    if (const char* path = std::getenv("VEXEL_TOOL"))
        return path;
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "vexel").string();
}

inline Result RunTool(const TempDir& dir, const std::vector<std::string>& arguments)
{
    std::string tool = ToolPath();
    std::string out = dir / ".stdout", err = dir / ".stderr";
    std::vector<char*> argv{tool.data()};
    // argv needs writable pointers, so the arguments are copied first; the copies must outlive the
    // spawn.
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC clears what an earlier run in the same directory left.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Result result;
    int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << tool << " (build the vexel target, or set VEXEL_TOOL)";
        return result;
    }
    int status = 0;
    // The output files are complete only after this wait.
    waitpid(pid, &status, 0);
    result.mExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.mOut = ReadFileBytes(out);
    result.mErr = ReadFileBytes(err);
    return result;
}

} // namespace VexelTest
