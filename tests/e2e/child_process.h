// A program the end-to-end tests start: its own environment and working directory, its standard
// output and error in files the test reads while it runs.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace VexelTest {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program with arguments in directory; environment entries replace (or, with an empty
    // value, remove) the test's own. Output goes to outputFile and errorFile (appended).
    bool Start(const std::vector<std::string>& command, const std::string& directory,
               const std::map<std::string, std::string>& environment, const std::string& outputFile,
               const std::string& errorFile);
    pid_t Pid() const { return mPid; }
    bool Running();
    // The exit code once it ended (-1 while running or when a signal ended it).
    int ExitCode() const { return mExitCode; }
    // Waits for the end, at most the safety bound; false when it still runs.
    bool WaitForExit();
    // SIGTERM and wait; SIGKILL when it does not go.
    void Stop();
    // SIGKILL at once, as a crash or a pulled plug would end it.
    void Kill();

    std::string Output() const;
    std::string Errors() const;

private:
    pid_t mPid = -1;
    int mExitCode = -1;
    std::string mOutputFile;
    std::string mErrorFile;
};

// Runs a tool to its end with its output and errors in folder/tool.out and folder/tool.err; true
// when it exited with 0.
bool RunTool(const std::vector<std::string>& command, const std::filesystem::path& folder);

} // namespace VexelTest
