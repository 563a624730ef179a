/*
 * Reads process figures from the text files under /proc, so it can measure processes this program
 * did not start itself. The single-process functions parse one status or stat file, and the list
 * overloads add those results up. A process that ends between two reads gives empty text, which
 * turns into zeros or an empty field list instead of an error.
 */
#include "support/process_probe.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace VexelBench {

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The match needs a newline before the name and a colon after it, so a longer name containing the
// field does not count; the 2 added skips both. A missing field gives 0.
long StatusKiB(const std::string& status, const std::string& field)
{
    std::size_t at = status.find("\n" + field + ":");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + field.size() + 2);
}

// The fields of /proc/PID/stat after the command name, which may hold spaces and parentheses:
// [0] is the state, [1] the parent, [11] utime, [12] stime.
std::vector<std::string> StatFields(pid_t pid, std::string* name = nullptr)
{
    std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    // Taking the last parenthesis keeps a name such as "a) b" whole: "42 (a) b) S 1" gives that
    // name and the fields S and 1.
    std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return {};
    if (name != nullptr)
        *name = stat.substr(open + 1, close - open - 1);
    std::vector<std::string> fields;
    std::istringstream rest(stat.substr(close + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

} // namespace

ProcessMemory Memory(pid_t pid)
{
    // The added newline lets a field on the very first line match too.
    std::string status = "\n" + ReadText("/proc/" + std::to_string(pid) + "/status");
    return {StatusKiB(status, "VmRSS"), StatusKiB(status, "VmHWM")};
}

// Pages shared between the processes are counted once for each of them, and the peaks may come
// from different moments.
ProcessMemory Memory(const std::vector<pid_t>& pids)
{
    ProcessMemory sum;
    for (pid_t pid : pids) {
        ProcessMemory one = Memory(pid);
        sum.mResident += one.mResident;
        sum.mPeak += one.mPeak;
    }
    return sum;
}

double CpuSeconds(pid_t pid)
{
    std::vector<std::string> fields = StatFields(pid);
    if (fields.size() < 13)
        return 0;
    // Both counts are in clock ticks: 150 + 50 at 100 ticks per second is 2 seconds.
    return double(std::stoll(fields[11]) + std::stoll(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

double CpuSeconds(const std::vector<pid_t>& pids)
{
    double sum = 0;
    for (pid_t pid : pids)
        sum += CpuSeconds(pid);
    return sum;
}

// Takes one pass over /proc to map parents to children, then walks down from pid, which is itself
// not reported.
std::vector<pid_t> Descendants(pid_t pid, const std::string& namePrefix)
{
    std::multimap<pid_t, pid_t> children;
    std::map<pid_t, std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string id = entry.path().filename().string();
        if (id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        pid_t child = pid_t(std::stol(id));
        std::vector<std::string> fields = StatFields(child, &names[child]);
        if (fields.size() > 1)
            children.emplace(pid_t(std::stol(fields[1])), child);
    }
    std::vector<pid_t> found, pending = {pid};
    while (!pending.empty()) {
        pid_t parent = pending.back();
        pending.pop_back();
        auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            // Queued whatever its name, so that matching processes below a non-matching one are
            // still found.
            pending.push_back(it->second);
            if (names[it->second].rfind(namePrefix, 0) == 0)
                found.push_back(it->second);
        }
    }
    return found;
}

void WaitUntilGone(const std::vector<pid_t>& pids)
{
    // One deadline covers the whole list, not ten seconds for each process.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (pid_t pid : pids)
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<std::string> fields = StatFields(pid);
            if (fields.empty() || fields[0] == "Z")
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
}

} // namespace VexelBench
