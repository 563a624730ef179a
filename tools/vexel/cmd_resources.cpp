// vexel resources PROGRAM: the size and name of each resource the program carries.
#include "commands.h"
#include "tool_files.h"

#include "platform/module_resource.h"

#include <cstdio>

namespace VexelTool {

namespace {

// Takes exactly one argument; a failure goes through Fail and so exits with 1.
int RunResources(const Arguments& arguments)
{
    if (arguments.size() != 1)
        return Fail("resources", "expected PROGRAM (see 'vexel resources --help')");
    // Declared before zip, so it is destroyed after it.
    Vexel::File file;
    Vexel::ZipReader zip;
    // Checked first so that a mistyped path is reported as missing, not as a program without
    // resources.
    if (!Vexel::FileExists(WideText(arguments[0])))
        return Fail("resources", arguments[0] + ": no such file");
    if (!Vexel::OpenResourceImage(WideText(arguments[0]), file, zip))
        return Fail("resources", arguments[0] + ": carries no resources");
    for (Vexel::_dword i = 0; i < zip.EntryCount(); i++)
        std::printf("%10u  %s\n", unsigned(zip.Entry(i).mSize), NarrowText(zip.Entry(i).mName).c_str());
    return 0;
}

// Constructed before main() runs, which puts the command in the table.
Registration sResources{{"resources", "PROGRAM", "List the size and name of each resource PROGRAM carries", RunResources}};

} // namespace

} // namespace VexelTool
