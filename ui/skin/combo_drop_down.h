// The list a frame's combo box drops down: a small top-level window under the box with one line
// per entry. A press on a line chooses it; the list closes on a choice, on a press on the box and
// when it loses the focus.
#pragma once

#include "ui/skin/frame_controls.h"
#include "ui/window_system/window_system.h"

#include <cairo.h>

namespace Vexel {

class ComboDropDown : public IWindowProcedure {
public:
    explicit ComboDropDown(IWindowSystem& windows) : mWindows(windows) {}
    ~ComboDropDown() override { Close(); }
    ComboDropDown(const ComboDropDown&) = delete;
    ComboDropDown& operator=(const ComboDropDown&) = delete;

    // Opens the list of the box (screen rectangle `box`) owned by `owner`; `chosen` is called with
    // the box when an entry was chosen. Nothing for a box without entries.
    void Open(WindowHandle owner, FrameComboBox& box, const WindowRect& screenBox, void (*chosen)(void*), void* context);
    void Close();
    bool IsOpen() const { return mWindow != 0; }
    WindowHandle Window() const { return mWindow; }

    bool OnMessage(const WindowMessage& message, std::intptr_t& result) override;

private:
    int LineHeight() const;
    void Paint(cairo_t* context);

    IWindowSystem& mWindows;
    WindowHandle mWindow = 0;
    FrameComboBox* mBox = _null;
    int mHovered = -1;
    void (*mChosen)(void*) = _null;
    void* mContext = _null;
};

} // namespace Vexel
