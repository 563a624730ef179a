// The skinned title bar of the IM and video windows: a border, the stretched title image, the
// title and a close button of two images.
#include "ui/skin/web_window.h"

#include "common/log.h"
#include "ui/paint/font_face.h"
#include "ui/paint/painter.h"
#include "ui/paint/text_painter.h"

namespace Vexel {

void WebWindow::SetTitleBar(ImagePtr back, ImagePtr closeNormal, ImagePtr closeHover, int closeTop, int closeRight)
{
    mTitleBack = std::move(back);
    mCloseNormal = std::move(closeNormal);
    mCloseHover = std::move(closeHover);
    mCloseTop = closeTop;
    mCloseRight = closeRight;
    if (HasTitleBar() && mWindow != 0) {
        PlaceTitleBar();
        mWindows.Invalidate(mWindow);
    }
}

int WebWindow::TitleHeight() const
{
    return mTitleBack != _null ? mTitleBack->Height() : _PLAIN_TITLE_HEIGHT;
}

void WebWindow::PlaceTitleBar()
{
    int b = mTitleBorder;
    mWindows.SetFrameInsets(mWindow, WindowRect{b, b + TitleHeight(), b, b});
}

void WebWindow::PaintTitleBar(cairo_t* context)
{
    WindowRect rect;
    if (!mWindows.GetRect(mWindow, rect))
        return;
    int width = rect.Width(), height = rect.Height(), b = mTitleBorder, title = TitleHeight();
    FillRect(context, WindowRect{0, 0, width, b}, mBorderColor);
    FillRect(context, WindowRect{0, 0, b, height}, mBorderColor);
    FillRect(context, WindowRect{width - b, 0, width, height}, mBorderColor);
    FillRect(context, WindowRect{0, height - b, width, height}, mBorderColor);
    if (mTitleBack != _null)
        DrawImage(context, mTitleBack.get(), b, b, width - 2 * b, title);
    else
        FillRect(context, WindowRect{b, b, width - b, b + title}, mBorderColor);
    DrawText(context, mWindows.Title(mWindow), TextFont{mTitleFont, 0, FontSizeKind::_EM}, mTitleColor,
             WindowRect{b + 8, b + 4, width - 2 * b, b + title}, 0, false);
    const Image* close = (mCloseHovered && mCloseHover != _null ? mCloseHover : mCloseNormal).get();
    // Without the image nothing is drawn and the button keeps its last place.
    if (close == _null)
        return;
    int right = width - mCloseRight - b, top = b + mCloseTop;
    mCloseRect = WindowRect{right - close->Width(), top, right, top + close->Height()};
    DrawImage(context, close, mCloseRect.mLeft, mCloseRect.mTop);
}

void WebWindow::HideToOwner()
{
    ApplyShown(false, false);
    if (mOwner != 0)
        mWindows.Send(mOwner, _MSG_BLINK_OFF, 0, 0);
}

bool WebWindow::OnTitleBarMessage(const WindowMessage& message, std::intptr_t& result)
{
    int x = PairLow(message.mLParam), y = PairHigh(message.mLParam);
    switch (message.mMessage) {
    case _MSG_PAINT: PaintTitleBar(reinterpret_cast<cairo_t*>(message.mWParam)); return true;
    case _MSG_HIT_TEST:
        result = mCloseRect.ContainsStrictly(x, y) || y >= mTitleBorder + TitleHeight() ? _HIT_CLIENT : _HIT_CAPTION;
        return true;
    case _MSG_MOUSE_MOVE:
    case _MSG_MOUSE_LEAVE: {
        bool hovered = message.mMessage == _MSG_MOUSE_MOVE && mCloseRect.ContainsStrictly(x, y);
        if (hovered != mCloseHovered) {
            mCloseHovered = hovered;
            mWindows.Invalidate(mWindow);
        }
        return false;
    }
    case _MSG_LBUTTON_DOWN:
        if (!mCloseRect.ContainsStrictly(x, y))
            return false;
        if (mCloseHides)
            HideToOwner();
        else
            mWindows.Post(mWindow, _MSG_CLOSE, 0, 0);
        return true;
    case _MSG_CLOSE:
        if (!mCloseHides)
            return false;
        HideToOwner();
        return true;
    default: return false;
    }
}

} // namespace Vexel
