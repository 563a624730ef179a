// The command table of the vexel tool: each command lives in a file of its own and registers
// itself in Commands().
#pragma once

#include <string>
#include <vector>

namespace VexelTool {

using Arguments = std::vector<std::string>;

struct Command {
    const char* mName;
    const char* mUsage;    // the arguments, as shown by --help
    const char* mSummary;  // one line
    int (*mRun)(const Arguments& arguments);
};

const std::vector<Command>& Commands();

// Registers a command at start-up; used as: static Registration r{{"name", ...}};
struct Registration {
    explicit Registration(const Command& command);
};

// "vexel NAME: " followed by the message, to standard error; returns 1.
int Fail(const char* name, const std::string& message);

} // namespace VexelTool
