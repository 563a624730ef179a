// What a running process costs, read from /proc: its resident memory and the CPU time it used, and
// the helper processes it started (the browser's web and network processes).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace VexelBench {

// Kibibytes resident now (VmRSS) and at the peak so far (VmHWM); summed over processes.
struct ProcessMemory {
    long mResident = 0;
    long mPeak = 0;
};

ProcessMemory Memory(pid_t pid);
ProcessMemory Memory(const std::vector<pid_t>& pids);

// User plus system time, in seconds; 0 for a process that is gone.
double CpuSeconds(pid_t pid);
double CpuSeconds(const std::vector<pid_t>& pids);

// Every process below pid (children, their children...) whose command name starts with prefix; the
// kernel cuts names at 15 characters ("WebKitWebProces").
std::vector<pid_t> Descendants(pid_t pid, const std::string& namePrefix);

// Polls until each process has ended (gone, or a zombie nobody reaps), at most ten seconds.
void WaitUntilGone(const std::vector<pid_t>& pids);

// The browser's page processes of a program.
inline std::vector<pid_t> WebProcesses(pid_t pid)
{
    return Descendants(pid, "WebKitWebProces");
}

} // namespace VexelBench
