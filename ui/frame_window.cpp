/*
 * Finds a window's controls by id and changes their values in the window's record. The Find
 * methods share one linear search over different arrays, and SetLabelText and SetProgress build on
 * them, returning false for an unknown id. AttachWindow records another window and where it goes.
 */
#include "ui/frame_window.h"

namespace Vexel {

namespace {

// The first match wins when an id occurs twice. The result points into the array itself, so writes
// reach the stored control, and it must not be kept across changes to the array.
template <typename Control>
Control* FindById(Array<Control>& controls, int id)
{
    for (Control& control : controls)
        if (control.mId == id)
            return &control;
    return _null;
}

} // namespace

FrameLabel* FrameWindow::FindLabel(int id)
{
    return FindById(mLabels, id);
}

FrameComboBox* FrameWindow::FindComboBox(int id)
{
    return FindById(mComboBoxes, id);
}

FrameCheckBox* FrameWindow::FindCheckBox(int id)
{
    return FindById(mCheckBoxes, id);
}

FrameHotKeyBox* FrameWindow::FindHotKeyBox(int id)
{
    return FindById(mHotKeyBoxes, id);
}

FrameProgressBar* FrameWindow::FindProgressBar(int id)
{
    return FindById(mProgressBars, id);
}

bool FrameWindow::SetLabelText(int id, StringPtr text)
{
    FrameLabel* label = FindLabel(id);
    if (label == _null)
        return false;
    label->mText = text;
    return true;
}

bool FrameWindow::SetProgress(int id, float value)
{
    FrameProgressBar* bar = FindProgressBar(id);
    if (bar == _null)
        return false;
    bar->mValue = value;
    return true;
}

void FrameWindow::AttachWindow(WindowHandle window, int x, int y, int width, int height)
{
    mAttached = window;
    // Position and size are each taken as a pair: 0, 0 keeps the former values, while 0, 5 sets
    // both.
    if (x != 0 || y != 0) {
        mAttachX = x;
        mAttachY = y;
    }
    if (width != 0 || height != 0) {
        mAttachWidth = width;
        mAttachHeight = height;
    }
    mFollow = false;
}

} // namespace Vexel

namespace Vexel {

FrameWindow::~FrameWindow()
{
    // A record without a window system or without a window has nothing to destroy.
    if (mWindows != _null && mWindow != 0)
        mWindows->DestroyWindow(mWindow);
}

bool FrameWindow::OnMessage(const WindowMessage&, std::intptr_t&)
{
    return false;
}

} // namespace Vexel
