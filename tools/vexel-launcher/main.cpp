// vexel-launcher: the launcher program, and the operator's check of a launcher script.
#include "dev_run.h"

#include "launcher/check/launcher_check.h"
#include "launcher/install/uninstall.h"
#include "launcher/script_api/script_api_reference.h"
#include "launcher/startup/startup.h"
#include "platform/module_resource.h"
#include "platform/native_path.h"
#include "ui/gtk/gtk_window_system.h"
#include "ui/headless/headless_window_system.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void PrintUsage()
{
    std::fputs("usage: vexel-launcher [--headless] [ARGS...]\n"
               "  runs the launcher on the X display; ARGS are the command line handed to the launcher\n"
               "  script as cmd. --headless (or no display) runs it without windows until it quits.\n"
               "  Ctrl+C or SIGTERM ends it. While it runs, a second start hands its ARGS to it and ends.\n"
               "vexel-launcher --uninstall [--yes]\n"
               "  removes this game's data, cache, settings and desktop, menu and autostart entries for\n"
               "  this user, after one question (--yes: none), and lists what it removed.\n"
               "vexel-launcher --dev DIR [--headless] [ARGS...]\n"
               "  runs the launcher from the folder DIR (its launcher.lua, config.lua and skin instead of\n"
               "  this program's own), checks the folder first, and restarts the launcher whenever a file\n"
               "  in DIR changes, so each saved edit shows.\n"
               "vexel-launcher --api-reference\n"
               "  prints the launcher script API's reference (Markdown) for this build.\n",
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
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            std::fputs("vexel-launcher: no X display (DISPLAY is not set): running headless\n", stderr);
        else
            std::fprintf(stderr, "vexel-launcher: cannot open the X display \"%s\": running headless\n", display);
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
    if (argc >= 2 && std::strcmp(argv[1], "--uninstall") == 0) {
        bool assumeYes = argc >= 3 && std::strcmp(argv[2], "--yes") == 0;
        if (argc > (assumeYes ? 3 : 2)) {
            std::fprintf(stderr, "vexel-launcher: --uninstall takes only --yes, not '%s'\n", argv[assumeYes ? 3 : 2]);
            return 2;
        }
        if (!assumeYes && Vexel::GtkWindowSystem::OpenDisplay()) {
            Vexel::GtkWindowSystem windows;
            return Vexel::RunUninstallCommand(&windows, false);
        }
        return Vexel::RunUninstallCommand(nullptr, assumeYes);
    }
    if (argc == 2 && std::strcmp(argv[1], "--api-reference") == 0) {
        std::fputs(Vexel::ScriptApiReference().c_str(), stdout);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--dev") == 0)
        return VexelLauncherProgram::RunDevelopment(argv[0], argv[2], argc - 3, argv + 3);
    // One launcher of --dev's watcher: the folder's script and skin instead of the program's.
    if (argc >= 3 && std::strcmp(argv[1], VexelLauncherProgram::_DEV_RUN_OPTION) == 0) {
        Vexel::SetResourceFolder(Vexel::WideText(argv[2]));
        bool headless = argc >= 4 && std::strcmp(argv[3], "--headless") == 0;
        return RunProgram(argc, argv, headless ? 4 : 3, headless);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--headless") == 0)
        return RunProgram(argc, argv, 2, true);
    return RunProgram(argc, argv, 1, false);
}
