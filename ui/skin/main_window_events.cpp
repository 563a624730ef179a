// What the main window does itself with paint and pointer messages: its frame, title bar and rows
// are drawn here, presses on them land where the skin says, and the rows follow the pointer.
#include "ui/skin/main_window.h"

#include "ui/paint/painter.h"
#include "ui/paint/title_bar_painter.h"

#include <cstdint>
#include <utility>

namespace Vexel {

namespace {

// The sizing border's reach, pixels from the window's edge, when the drawn border is thinner.
constexpr int _SIZING_FRAME = 4;

} // namespace

bool MainWindow::IsMaximised() const
{
    return mWindows != _null && mWindows->Placement(mWindow) == WindowPlacement::_MAXIMISED;
}

bool MainWindow::OuterSize(int& width, int& height) const
{
    WindowRect rect;
    if (mWindows == _null || !mWindows->GetRect(mWindow, rect))
        return false;
    width = rect.Width();
    height = rect.Height();
    return true;
}

void MainWindow::PlaceFrame()
{
    if (mWindows == _null || mWindow == 0)
        return;
    WindowRect insets;
    if (HasCustomTitleBar()) {
        int e = TitleBarEdge(*this, IsMaximised());
        insets = WindowRect{e, e + mTitleLeft->Height(), e, e};
    }
    mWindows->SetFrameInsets(mWindow, insets);
}

void MainWindow::SetTitleBarImages(ImagePtr left, ImagePtr middle, ImagePtr right)
{
    mTitleLeft = std::move(left);
    mTitleMiddle = std::move(middle);
    mTitleRight = std::move(right);
    PlaceFrame();
    Repaint();
}

void MainWindow::SetTitleBarIcon(ImagePtr icon)
{
    mIcon = std::move(icon);
    Repaint();
}

void MainWindow::SetBackgroundLogo(ImagePtr logo)
{
    mLogo = std::move(logo);
    Repaint();
}

void MainWindow::Repaint()
{
    if (mWindows != _null && mWindow != 0)
        mWindows->Invalidate(mWindow);
}

bool MainWindow::InTitleBar(int y) const
{
    return HasCustomTitleBar() && y < TitleBarEdge(*this, IsMaximised()) + mTitleLeft->Height();
}

void MainWindow::Paint(cairo_t* context)
{
    int width = 0, height = 0;
    if (!OuterSize(width, height))
        return;
    FillRect(context, WindowRect{0, 0, width, height}, 0xFFFFFF);
    if (mShowLogo && mLogo != _null)
        DrawImage(context, mLogo.get(), (width - mLogo->Width()) / 2, (height - mLogo->Height()) / 2);
    PaintTitleBar(context, *this, width, height, IsMaximised());
}

TitleBarItem* MainWindow::ItemAt(int x, int y)
{
    for (Array<TitleBarItem>* row : {&mButtons, &mLeftItems, &mRightItems})
        for (TitleBarItem& item : *row)
            if (item.mHitRect.ContainsStrictly(x, y))
                return &item;
    return _null;
}

void MainWindow::SetHover(const TitleBarItem* hovered)
{
    bool changed = false;
    for (Array<TitleBarItem>* row : {&mButtons, &mLeftItems, &mRightItems})
        for (TitleBarItem& item : *row) {
            _byte state = hovered != _null && &item == hovered ? 1 : 0;
            changed |= item.mState != state;
            item.mState = state;
        }
    if (changed)
        Repaint();
}

std::intptr_t MainWindow::HitTest(int x, int y)
{
    if (!HasCustomTitleBar() || mWindows == _null)
        return _HIT_CLIENT;
    int width = 0, height = 0;
    OuterSize(width, height);
    if (mResizable && !IsMaximised()) {
        int reach = mBorderWidth > _SIZING_FRAME ? mBorderWidth : _SIZING_FRAME;
        bool left = x < reach, right = x >= width - reach, top = y < reach, bottom = y >= height - reach;
        if (top)
            return left ? _HIT_TOP_LEFT : right ? _HIT_TOP_RIGHT : _HIT_TOP;
        if (bottom)
            return left ? _HIT_BOTTOM_LEFT : right ? _HIT_BOTTOM_RIGHT : _HIT_BOTTOM;
        if (left)
            return _HIT_LEFT;
        if (right)
            return _HIT_RIGHT;
    }
    if (!InTitleBar(y))
        return _HIT_CLIENT;
    return ItemAt(x, y) != _null ? _HIT_CLIENT : _HIT_CAPTION;
}

bool MainWindow::OnPointer(const WindowMessage& message)
{
    int x = PairLow(message.mLParam), y = PairHigh(message.mLParam);
    switch (message.mMessage) {
    case _MSG_MOUSE_MOVE:
        SetHover(InTitleBar(y) ? ItemAt(x, y) : _null);
        return InTitleBar(y);
    case _MSG_MOUSE_LEAVE:
        SetHover(_null);
        return false;
    case _MSG_LBUTTON_DOWN: {
        if (!InTitleBar(y))
            return false;
        // A press on an item sends its command; it never moves the window (the hit test made it
        // a client press).
        const TitleBarItem* item = ItemAt(x, y);
        if (item != _null && mHooks.mOnCommand != _null) {
            int id = item->mId;
            String url = item->mURL;
            mHooks.mOnCommand(id, u"", url.Text());
        }
        return true;
    }
    case _MSG_LBUTTON_UP: return InTitleBar(y);
    case _MSG_LBUTTON_DOUBLE:
        if (!InTitleBar(y))
            return false;
        // Above the menu line a double click maximises or restores; in the menu line it does nothing.
        if (y <= TitleBarEdge(*this, IsMaximised()) + mMenuTop)
            mWindows->Show(mWindow, IsMaximised() ? ShowCommand::_RESTORE : ShowCommand::_MAXIMISE);
        return true;
    default: return false;
    }
}

void MainWindow::SetBlinkItem(int id)
{
    bool covered = mBlinkItem != 0 && mBlinkCount % 2 == 1;
    mBlinkItem = id;
    mBlinkCount = 0;
    mBlinkLast = 0;
    if (covered)
        Repaint();
}

void MainWindow::AnimateTitleBar()
{
    if (mBlinkItem == 0 || !HasCustomTitleBar() || mRightItems.Length() == 0 || mWindows == _null || mWindow == 0)
        return;
    _dword now = mWindows->Now();
    if (mBlinkLast == 0) {
        mBlinkLast = now;
        return;
    }
    if (std::int32_t(now - mBlinkLast) < std::int32_t(_BLINK_INTERVAL))
        return;
    mBlinkLast = 0;
    mBlinkCount++;
    Repaint();
}

} // namespace Vexel
