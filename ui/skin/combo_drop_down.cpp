/*
 * Shows a combo box's entries in a popup window and writes the chosen line back to the box. Open
 * creates the window with this object as its procedure; from then on OnMessage paints, tracks the
 * hovered line and closes the list. The box belongs to the caller and must stay in place while the
 * list is open. Open, Paint and OnMessage share LineHeight and a border of one pixel, so a change
 * to either concerns all three.
 */
#include "ui/skin/combo_drop_down.h"

#include "ui/paint/font_face.h"
#include "ui/paint/painter.h"
#include "ui/paint/text_painter.h"

#include <algorithm>

namespace Vexel {

namespace {

constexpr _dword _LIST_BACK = 0xFFFFFF;
constexpr _dword _LIST_TEXT = 0x000000;
constexpr _dword _LIST_BORDER = 0x7A7A7A;
constexpr _dword _CHOSEN_BACK = 0x0078D7;
constexpr _dword _CHOSEN_TEXT = 0xFFFFFF;
constexpr int _MIN_LINE_HEIGHT = 16;

} // namespace

// A size of 12 gives 16 and a size of 20 gives 24. The result is at least 16 even without a box,
// so OnMessage can divide by it.
int ComboDropDown::LineHeight() const
{
    return std::max(mBox != _null ? mBox->mSize + 4 : 0, _MIN_LINE_HEIGHT);
}

void ComboDropDown::Open(WindowHandle owner, FrameComboBox& box, const WindowRect& screenBox, void (*chosen)(void*),
                         void* context)
{
    Close();
    if (box.mItems.Length() == 0)
        return;
    mBox = &box;
    mChosen = chosen;
    mContext = context;
    // The list opens with the current choice highlighted.
    mHovered = box.mSelection;
    WindowDesc desc;
    desc.mKind = WindowKind::_FRAME;
    desc.mStyle = _STYLE_POPUP;
    desc.mExStyle = _EXSTYLE_TOOL_WINDOW | _EXSTYLE_TOPMOST;
    desc.mOwner = owner;
    desc.mX = screenBox.mLeft;
    desc.mY = screenBox.mBottom;
    desc.mWidth = screenBox.Width();
    // The 2 is the border above and below: three lines of 16 make a height of 50.
    desc.mHeight = int(box.mItems.Length()) * LineHeight() + 2;
    desc.mProcedure = this;
    mWindow = mWindows.CreateWindow(desc);
    if (mWindow == 0)
        return;
    mWindows.Show(mWindow, ShowCommand::_SHOW);
    mWindows.SetForeground(mWindow);
}

void ComboDropDown::Close()
{
    if (mWindow == 0)
        return;
    // The handle is cleared first, so a Close reached from within the destruction returns at once
    // instead of destroying the window twice.
    WindowHandle window = mWindow;
    mWindow = 0;
    mWindows.DestroyWindow(window);
}

void ComboDropDown::Paint(cairo_t* context)
{
    WindowRect rect;
    if (mBox == _null || !mWindows.GetRect(mWindow, rect))
        return;
    int width = rect.Width(), height = rect.Height(), line = LineHeight();
    FillRect(context, WindowRect{0, 0, width, height}, _LIST_BORDER);
    FillRect(context, WindowRect{1, 1, width - 1, height - 1}, _LIST_BACK);
    TextFont font{mBox->mFont.IsEmpty() ? StringPtr(_DEFAULT_FACE) : StringPtr(mBox->mFont), mBox->mSize,
                  FontSizeKind::_CELL};
    for (_dword i = 0; i < mBox->mItems.Length(); i++) {
        int top = 1 + int(i) * line;
        bool hovered = int(i) == mHovered;
        if (hovered)
            FillRect(context, WindowRect{1, top, width - 1, top + line}, _CHOSEN_BACK);
        DrawText(context, mBox->mItems[i], font, hovered ? _CHOSEN_TEXT : _LIST_TEXT, 4, top + 2);
    }
}

bool ComboDropDown::OnMessage(const WindowMessage& message, std::intptr_t& result)
{
    result = 0;
    int y = PairHigh(message.mLParam);
    int line = y >= 1 ? (y - 1) / LineHeight() : -1;
    bool onLine = mBox != _null && line >= 0 && _dword(line) < mBox->mItems.Length();
    switch (message.mMessage) {
    case _MSG_PAINT: Paint(reinterpret_cast<cairo_t*>(message.mWParam)); return true;
    case _MSG_HIT_TEST: result = _HIT_CLIENT; return true;
    case _MSG_MOUSE_MOVE:
    case _MSG_MOUSE_LEAVE: {
        int hovered = message.mMessage == _MSG_MOUSE_MOVE && onLine ? line : -1;
        if (hovered != mHovered) {
            mHovered = hovered;
            mWindows.Invalidate(mWindow);
        }
        return true;
    }
    case _MSG_LBUTTON_DOWN:
        if (onLine) {
            // The choice is stored before the callback, which can therefore read it from the box.
            // A press off the lines only closes the list.
            mBox->mSelection = line;
            if (mChosen != _null)
                mChosen(mContext);
        }
        Close();
        return true;
    case _MSG_ACTIVATE:
        if (message.mWParam == 0)
            Close();
        return true;
    case _MSG_CLOSE: Close(); return true;
    default: return false;
    }
}

} // namespace Vexel
