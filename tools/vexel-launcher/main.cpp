// vexel-launcher: the launcher program. So far it offers the operator's script check.
#include "launcher/launcher_check.h"
#include "common/string_encoding.h"
#include "common/memory.h"

#include <cstdio>
#include <cstring>

namespace {

void PrintUsage()
{
    std::fputs("usage: vexel-launcher --check DIR\n"
               "  runs DIR/config.lua and DIR/launcher.lua without a display and prints the\n"
               "  resulting configuration as JSON; exits 1 when a script failed or called abort\n",
               stderr);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--check") != 0) {
        PrintUsage();
        return 2;
    }
    if (argc < 3) {
        std::fputs("vexel-launcher: --check needs a directory; this build carries no built-in script yet\n", stderr);
        return 2;
    }
    char16_t* directory = Vexel::StringEncoding::AnsiToUnicode(nullptr, 0, argv[2]);
    Vexel::LauncherCheckReport report = Vexel::RunLauncherCheck(directory);
    Vexel::Free(directory);
    std::fputs(report.mErrors.c_str(), stderr);
    std::fputs(report.mJson.c_str(), stdout);
    return report.mExitCode;
}
