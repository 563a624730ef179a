// vexel: the operators' command-line tool.
#include "commands.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void PrintUsage(std::FILE* out)
{
    std::fputs("Usage: vexel COMMAND [ARGUMENTS]\n\nCommands:\n", out);
    // The table is already in name order, so the list comes out alphabetical.
    for (const VexelTool::Command& command : VexelTool::Commands())
        std::fprintf(out, "  %-10s %s\n", command.mName, command.mSummary);
    std::fputs("\nRun 'vexel COMMAND --help' for the arguments of a command.\n", out);
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 marks a call without a known command; a command that ends through Fail gives 1.
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return 0;
    }
    for (const VexelTool::Command& command : VexelTool::Commands()) {
        if (name != command.mName)
            continue;
        VexelTool::Arguments arguments(argv + 2, argv + argc);
        // All arguments are searched before the command runs, so help wins even in the place of an
        // option's value: "sign --key --help" prints the usage and signs nothing.
        for (const std::string& argument : arguments) {
            if (argument == "--help" || argument == "-h") {
                std::printf("Usage: vexel %s %s\n\n%s\n", command.mName, command.mUsage, command.mSummary);
                return 0;
            }
        }
        return command.mRun(arguments);
    }
    std::fprintf(stderr, "vexel: unknown command '%s' (see 'vexel --help')\n", name.c_str());
    return 2;
}
