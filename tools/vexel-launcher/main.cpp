// vexel-launcher: the launcher program, and the operator's check of a launcher script.
#include "launcher/check/launcher_check.h"
#include "launcher/startup/startup.h"
#include "platform/native_path.h"
#include "ui/gtk/gtk_window_system.h"
#include "ui/headless/headless_window_system.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void PrintUsage()
{
    std::fputs("usage: vexel-launcher [--headless] [ARGS...]\n"
               "  runs the launcher on the X display; ARGS are the command line handed to the launcher\n"
               "  script as cmd. --headless (or no display) runs it without windows until it quits.\n"
               "  Ctrl+C or SIGTERM ends it.\n",
               stderr);
    std::fputs(Vexel::_LAUNCHER_CHECK_USAGE, stderr);
}

volatile std::sig_atomic_t sStopRequested = 0;

void RequestStop(int)
{
    sStopRequested = 1;
}

// A window system ended by SIGINT or SIGTERM: a signal only sets a flag, and the next look for
// messages turns it into the user's quit on the user-interface thread, through the stop the
// running launcher hands out.
template <typename Windows>
class StoppableRun : public Windows {
public:
    using Windows::Windows;

    bool PeekMessage(Vexel::WindowMessage& message) override
    {
        if (sStopRequested != 0 && !mStopping && mStop) {
            mStopping = true;
            mStop();
        }
        return Windows::PeekMessage(message);
    }

    Vexel::LauncherStop mStop;

private:
    bool mStopping = false;
};

int RunProgram(int argc, char** argv, int first, bool headless)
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

    Vexel::StartupOptions options;
    options.mCommandLine = Vexel::WideText(commandLine.c_str());
    if (!headless) {
        if (Vexel::GtkWindowSystem::OpenDisplay()) {
            StoppableRun<Vexel::GtkWindowSystem> windows;
            options.mStop = &windows.mStop;
            return Vexel::RunLauncher(windows, options);
        }
        std::fputs("vexel-launcher: no X display (DISPLAY is not set or cannot be opened): running headless\n",
                   stderr);
    }
    StoppableRun<Vexel::HeadlessWindowSystem> windows;
    options.mStop = &windows.mStop;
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
        return RunProgram(argc, argv, 2, true);
    return RunProgram(argc, argv, 1, false);
}
