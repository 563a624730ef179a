#include "ui/window_system/message_loop.h"

namespace Vexel {

namespace {

// Waits between idle calls, in milliseconds.
constexpr _dword _WAIT_MINIMISED = 200;
constexpr _dword _WAIT_BACKGROUND = 20;
constexpr _dword _WAIT_BUSY = 10;

} // namespace

bool RunMessageLoop(IWindowSystem& windows, WindowHandle window, const IdleFunction& idle, bool busy,
                    const IdleWaitFunction& idleWait)
{
    _dword last = windows.Now();
    for (;;) {
        WindowMessage message;
        if (windows.PeekMessage(message)) {
            // Keys reach pages through the browser itself, so there is no accelerator step here.
            if (message.mMessage == _MSG_QUIT)
                return true;
            windows.Dispatch(message);
            continue;
        }
        _dword now = windows.Now();
        if (idle != _null && !idle(now - last))
            return false;
        // Without an idle function only messages matter, and they end the wait at once: waking
        // every few milliseconds for nothing would keep an idle launcher on the processor. The
        // bound only lets a stop request (a flag a signal sets) be seen in good time.
        if (idle == _null || windows.Placement(window) == WindowPlacement::_MINIMISED)
            windows.Wait(_WAIT_MINIMISED);
        else if (windows.ForegroundWindow() != window)
            windows.Wait(_WAIT_BACKGROUND);
        else
            windows.Wait(busy ? _WAIT_BUSY : idleWait != _null ? idleWait() : 0);
        last = now;
    }
}

} // namespace Vexel
