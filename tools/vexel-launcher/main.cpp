// vexel-launcher: the launcher program. So far it offers the operator's script check.
#include "launcher/launcher_check.h"
#include "platform/native_path.h"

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
    Vexel::LauncherCheckReport report = Vexel::RunLauncherCheck(Vexel::WideText(argv[2]));
    std::fputs(report.mErrors.c_str(), stderr);
    std::fputs(report.mJson.c_str(), stdout);
    return report.mExitCode;
}
