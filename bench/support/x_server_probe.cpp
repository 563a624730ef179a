#include "support/x_server_probe.h"

#include "support/screen_updates.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace VexelBench {

namespace {

std::vector<std::string> CommandLine(const std::string& pid)
{
    std::ifstream file("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

} // namespace

pid_t XServerProcess()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] != ':')
        return 0;
    // ":99.0" is served by the process started with ":99".
    std::string name(display);
    name = name.substr(0, name.find('.'));
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return 0;
    pid_t found = 0;
    while (dirent* entry = readdir(proc)) {
        std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::vector<std::string> arguments = CommandLine(pid);
        if (arguments.empty())
            continue;
        std::string program = arguments[0].substr(arguments[0].rfind('/') + 1);
        if (program != "Xvfb" && program != "Xorg" && program != "Xwayland" && program != "X")
            continue;
        for (const std::string& argument : arguments)
            if (argument == name)
                found = pid_t(std::stol(pid));
    }
    closedir(proc);
    return found;
}

ScreenUpdateCounter::ScreenUpdateCounter(long minArea)
{
    Display* display = XOpenDisplay(nullptr);
    int event = 0, error = 0;
    if (display == nullptr)
        return;
    if (!XDamageQueryExtension(display, &event, &error)) {
        XCloseDisplay(display);
        return;
    }
    mDisplay = display;
    mRunning = true;
    mThread = std::thread([this, minArea] { Run(minArea); });
}

ScreenUpdateCounter::~ScreenUpdateCounter()
{
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    if (mDisplay != nullptr)
        XCloseDisplay(static_cast<Display*>(mDisplay));
}

void ScreenUpdateCounter::Run(long minArea)
{
    FollowScreenUpdates(
        mDisplay, [this] { return mStop.load(); }, {},
        [this, minArea](const std::vector<ScreenArea>& areas) {
            for (const ScreenArea& area : areas)
                if (long(area.mWidth) * area.mHeight >= minArea)
                    mCount++;
        });
}

} // namespace VexelBench
