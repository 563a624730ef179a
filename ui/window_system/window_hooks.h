// How the main window and the game host window call into the launcher core.
#pragma once

#include "common/types.h"
#include "ui/window_system/window_message.h"

#include <cstdint>

namespace Vexel {

struct WindowHooks {
    bool (*mOnCreate)() = _null;
    void (*mOnDestroy)() = _null;
    // True when the core handled the message; result is then the message's answer (what Send returns).
    bool (*mOnMessage)(const WindowMessage& message, std::intptr_t& result) = _null;
    // Takes the milliseconds since the previous idle call; false ends the message loop.
    bool (*mOnIdle)(_dword elapsed) = _null;
    // A title-bar item or menu command: its id, caption and URL argument.
    void (*mOnCommand)(int id, const char16_t* caption, const char16_t* url) = _null;
};

} // namespace Vexel
