// The two hooks through which every frame window calls into the launcher core.
#pragma once

#include "ui/window_system/window_message.h"

namespace Vexel {

class FrameWindow;
class ScriptObject;

struct FrameHooks {
    // True when the core handled the message.
    bool (*mOnMessage)(const WindowMessage& message, FrameWindow& frame) = _null;
    // A button was clicked: its action, the script's button object (null for close and minimise).
    void (*mOnButton)(int action, ScriptObject* button, FrameWindow& frame) = _null;
};

} // namespace Vexel
