// Whether the display's programs draw with a graphics processor or in software: the browser's
// accelerated compositing pays only with the former. On software GL every page frame is composed
// on the processor, which paints a page later and holds much more memory than drawing it directly.
#pragma once

#include <string>

typedef struct _XDisplay Display;

namespace Vexel {

// True when the X display offers direct rendering (DRI3, DRI2 or the NVIDIA driver's GLX) and the
// system has a graphics device, and software GL was not asked for (LIBGL_ALWAYS_SOFTWARE). why
// names what decided.
bool DisplayDrawsWithGpu(Display* display, std::string& why);

} // namespace Vexel
