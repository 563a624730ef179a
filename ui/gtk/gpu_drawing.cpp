#include "ui/gtk/gpu_drawing.h"

#include <X11/Xlib.h>
#include <glob.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace Vexel {

namespace {

bool AnyPathMatches(const char* pattern)
{
    glob_t found{};
    bool any = glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

} // namespace

bool DisplayDrawsWithGpu(Display* display, std::string& why)
{
    if (const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
        software != nullptr && software[0] != '\0' && std::strcmp(software, "0") != 0) {
        why = "LIBGL_ALWAYS_SOFTWARE is set";
        return false;
    }
    // A render node (Mesa's drivers) or the NVIDIA driver's device.
    if (!AnyPathMatches("/dev/dri/renderD*") && access("/dev/nvidia0", F_OK) != 0) {
        why = "the system has no graphics device";
        return false;
    }
    int opcode = 0, event = 0, error = 0;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"})
        if (display != nullptr && XQueryExtension(display, extension, &opcode, &event, &error)) {
            why = std::string("the display offers ") + extension;
            return true;
        }
    // Xvfb, Xvnc and the like: their GL clients draw in software.
    why = "the display offers no direct rendering";
    return false;
}

} // namespace Vexel
