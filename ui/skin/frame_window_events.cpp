// What a frame window does itself with paint, pointer and key messages.
#include "ui/skin/frame_window.h"

#include "ui/paint/frame_painter.h"
#include "ui/window_system/hot_key_value.h"

namespace Vexel {

namespace {

template <typename Box>
int BoxAt(const Array<Box>& boxes, int x, int y)
{
    for (_dword i = 0; i < boxes.Length(); i++)
        if (boxes[i].mRect.ContainsStrictly(x, y))
            return int(i);
    return -1;
}

} // namespace

void FrameWindow::Paint(cairo_t* context)
{
    WindowRect rect;
    if (mWindows != _null && mWindows->GetRect(mWindow, rect))
        PaintFrame(context, *this, rect.Width(), rect.Height());
}

bool FrameWindow::InShape(int x, int y) const
{
    if (mShape.Length() == 0)
        return true;
    for (const WindowRect& rect : mShape)
        if (rect.mLeft <= x && x < rect.mRight && rect.mTop <= y && y < rect.mBottom)
            return true;
    return false;
}

bool FrameWindow::TrackPointer(int x, int y)
{
    bool changed = false, overButton = false;
    CursorShape cursor = CursorShape::_ARROW;
    for (FrameButton& button : mButtons) {
        bool inside = button.mRect.ContainsStrictly(x, y);
        // A pressed button stays pressed while the pointer stays on it.
        int state = !inside ? 0 : button.mState == 2 ? 2 : 1;
        changed |= state != button.mState;
        button.mState = state;
        if (inside) {
            overButton = true;
            if (button.mHandCursor)
                cursor = CursorShape::_HAND;
        }
    }
    if (changed)
        Repaint();
    if (mWindows != _null && mWindow != 0)
        mWindows->SetCursor(mWindow, cursor);
    return overButton || BoxAt(mComboBoxes, x, y) >= 0 || BoxAt(mCheckBoxes, x, y) >= 0 ||
           BoxAt(mHotKeyBoxes, x, y) >= 0;
}

std::intptr_t FrameWindow::HitTest(int x, int y)
{
    if (!InShape(x, y))
        return _HIT_NOWHERE;
    return TrackPointer(x, y) ? _HIT_CLIENT : _HIT_CAPTION;
}

void FrameWindow::PressBoxes(int x, int y)
{
    int index = BoxAt(mCheckBoxes, x, y);
    if (index >= 0) {
        FrameCheckBox& box = mCheckBoxes[_dword(index)];
        box.mChecked = !box.mChecked;
        Repaint();
    }
    index = BoxAt(mComboBoxes, x, y);
    if (index >= 0) {
        if (mDropDown == _null)
            mDropDown = std::make_unique<ComboDropDown>(*mWindows);
        WindowRect frame;
        if (mDropDown->IsOpen())
            mDropDown->Close();
        else if (mWindows->GetRect(mWindow, frame)) {
            const WindowRect& box = mComboBoxes[_dword(index)].mRect;
            WindowRect screen{frame.mLeft + box.mLeft, frame.mTop + box.mTop, frame.mLeft + box.mRight,
                              frame.mTop + box.mBottom};
            mDropDown->Open(mWindow, mComboBoxes[_dword(index)], screen,
                            [](void* self) { static_cast<FrameWindow*>(self)->Repaint(); }, this);
        }
    }
    index = BoxAt(mHotKeyBoxes, x, y);
    if (index >= 0)
        mKeyBox = index;
}

bool FrameWindow::RecordKey(const WindowMessage& message)
{
    if (mHotKeyBoxes.Length() == 0)
        return false;
    if (mKeyBox < 0 || _dword(mKeyBox) >= mHotKeyBoxes.Length())
        mKeyBox = 0;
    mHotKeyBoxes[_dword(mKeyBox)].mKey = RecordHotKey(_dword(message.mWParam), _dword(message.mLParam));
    Repaint();
    return true;
}

} // namespace Vexel
