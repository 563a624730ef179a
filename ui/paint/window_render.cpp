#include "ui/paint/window_render.h"

#include "ui/paint/painter.h"

namespace Vexel {

ImagePtr RenderWindow(IWindowSystem& windows, WindowHandle window)
{
    WindowRect rect;
    if (!windows.GetRect(window, rect) || rect.Width() <= 0 || rect.Height() <= 0)
        return _null;
    Canvas canvas(rect.Width(), rect.Height());
    windows.Send(window, _MSG_PAINT, reinterpret_cast<std::uintptr_t>(canvas.Context()), 0);
    return canvas.Picture();
}

} // namespace Vexel
