/*
 * Collects the commands announced by static Registration objects into one table, kept sorted by
 * name at each insertion.
 */
#include "commands.h"

#include <algorithm>
#include <cstdio>

namespace VexelTool {

static std::vector<Command>& Table()
{
    // Built on first use, because registrations in separate source files run in no fixed order.
    static std::vector<Command> sCommands;
    return sCommands;
}

const std::vector<Command>& Commands()
{
    return Table();
}

Registration::Registration(const Command& command)
{
    auto& table = Table();
    auto at = std::lower_bound(table.begin(), table.end(), command, [](const Command& a, const Command& b) {
        return std::string(a.mName) < b.mName;
    });
    table.insert(at, command);
}

int Fail(const char* name, const std::string& message)
{
    std::fprintf(stderr, "vexel %s: %s\n", name, message.c_str());
    return 1;
}

} // namespace VexelTool
