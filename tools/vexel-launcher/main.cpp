// vexel-launcher: the launcher program, and the operator's check of a launcher script.
#include "launcher/launcher_check.h"
#include "launcher/launcher_core.h"
#include "launcher/startup.h"
#include "platform/native_path.h"
#include "ui/headless_window_system.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void PrintUsage()
{
    std::fputs("usage: vexel-launcher [--headless] [ARGS...]\n"
               "  runs the launcher; ARGS are the command line handed to the launcher script as cmd.\n"
               "  --headless runs it without a display until it quits (Ctrl+C or SIGTERM ends it).\n",
               stderr);
    std::fputs(Vexel::_LAUNCHER_CHECK_USAGE, stderr);
}

volatile std::sig_atomic_t sStopRequested = 0;

void RequestStop(int)
{
    sStopRequested = 1;
}

// The in-memory window system, ended by SIGINT or SIGTERM: a signal only sets a flag, and the
// next look for messages turns it into the user's quit on the user-interface thread.
class HeadlessRun : public Vexel::HeadlessWindowSystem {
public:
    bool PeekMessage(Vexel::WindowMessage& message) override
    {
        if (sStopRequested != 0 && !mStopping && Vexel::LauncherCore::sSingleton != nullptr) {
            mStopping = true;
            Vexel::LauncherCore::sSingleton->mExitState = Vexel::_EXIT_QUIT;
            PostQuit(0);
        }
        return HeadlessWindowSystem::PeekMessage(message);
    }

private:
    bool mStopping = false;
};

int RunHeadless(int argc, char** argv, int first)
{
    // The script sees the arguments as one command line, as they were typed.
    std::string commandLine;
    for (int i = first; i < argc; i++) {
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += argv[i];
    }
    struct sigaction action = {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    HeadlessRun windows;
    Vexel::StartupOptions options;
    options.mCommandLine = Vexel::WideText(commandLine.c_str());
    return Vexel::RunLauncher(windows, options);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage();
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--check") == 0)
        return Vexel::RunLauncherCheckCommand(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "--headless") == 0)
        return RunHeadless(argc, argv, 2);
    std::fputs("vexel-launcher: this build has no display backend yet; run it with --headless, or\n"
               "--check to check a launcher script (see --help)\n",
               stderr);
    return 2;
}
