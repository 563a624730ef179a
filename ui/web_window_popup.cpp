// The IM and video windows' own handling: their title bar (a caption to drag by, with a close
// button that hides the IM window and closes the video window), the messages their page sends, and
// the video window's place inside its owner. Their title bar is painted with the other skinned
// pictures; this file only keeps where the close button lies and whether the pointer is over it.
#include "common/log.h"
#include "ui/web_window.h"

#include <algorithm>

namespace Vexel {

namespace {

// What window.external sends to the page's top-level window, which for these windows is the
// window itself.
constexpr _dword _MSG_NEW_MESSAGE = 1224;
constexpr _dword _MSG_SERVER_NAME = 1225;
constexpr _dword _MSG_CONSOLE_TEXT = 1226;

// The video window keeps this far inside a maximised owner, and below the owner's title bar.
constexpr int _MAXIMISED_MARGIN = 10;
constexpr int _VIDEO_TOP_GAP = 50;

bool Inside(const WindowRect& rect, int x, int y)
{
    return x > rect.mLeft && x < rect.mRight && y > rect.mTop && y < rect.mBottom;
}

} // namespace

int WebWindow::TitleHeight() const
{
    return mTitleBack != _null ? mTitleBack->Height() : _DEFAULT_TITLE_HEIGHT;
}

void WebWindow::PlaceCloseButton(int width)
{
    const ImagePtr& image = mCloseHovered && mCloseHover != _null ? mCloseHover : mCloseNormal;
    if (image == _null)
        return;
    int right = width - mCloseRight - mTitleBorder;
    int top = mTitleBorder + mCloseTop;
    mCloseRect = WindowRect{right - image->Width(), top, right, top + image->Height()};
}

void WebWindow::KeepVideoInOwner(int x, int y)
{
    WindowRect owner, own;
    if (!mWindows.GetRect(mOwner, owner) || !mWindows.GetRect(mWindow, own))
        return;
    WindowPlacement placement = mWindows.Placement(mOwner);
    int margin = placement == WindowPlacement::_MAXIMISED ? _MAXIMISED_MARGIN : 0;
    int width = own.Width(), height = own.Height();
    int keptX = std::max(std::min(x, owner.mRight - margin - width), owner.mLeft + margin);
    int keptY = std::max(std::min(y, owner.mBottom - margin - height), owner.mTop + margin + _VIDEO_TOP_GAP);
    if (keptX != x || keptY != y)
        mWindows.Move(mWindow, keptX, keptY, width, height);
    if (placement != WindowPlacement::_MINIMISED) {
        mX = keptX - owner.mLeft;
        mY = keptY - owner.mTop;
    }
}

bool WebWindow::OnPopupMessage(const WindowMessage& message, std::intptr_t& result)
{
    result = 0;
    int x = PairLow(message.mLParam), y = PairHigh(message.mLParam);
    switch (message.mMessage) {
    case _MSG_NEW_MESSAGE:
        if (mWindows.ForegroundWindow() == mWindow && mWindows.IsVisible(mWindow)) {
            TraceLog(u"webpage got new msg, but window foreground");
        } else {
            TraceLog(u"webpage got new msg");
            mWindows.Send(mOwner, _MSG_NEW_MESSAGE, 0, 0);
        }
        if (!mWindows.IsVisible(mWindow))
            mWindows.Show(mWindow, ShowCommand::_MINIMISE);
        mWindows.Flash(mWindow);
        return true;
    case _MSG_SERVER_NAME: {
        StringPtr name(reinterpret_cast<const char16_t*>(message.mWParam));
        mWindows.SetTitle(mWindow, String(name) + mTitleSuffix);
        mWindows.Send(mOwner, _MSG_SERVER_NAME, message.mWParam, message.mLParam);
        mWindows.Invalidate(mWindow);
        return true;
    }
    case _MSG_CONSOLE_TEXT:
        TraceLog(u"[MC] WEB 0x%x LOG: %ls", mWindow, reinterpret_cast<const char16_t*>(message.mWParam));
        return false;
    case _MSG_SIZE:
        if (message.mWParam == _SIZE_MINIMISED) {
            mMinimised = true;
        } else {
            if (mMinimised && message.mWParam == _SIZE_RESTORED) {
                TraceLog(u"webpage restored, clear blur");
                mWindows.Send(mOwner, _MSG_OWNER_BLINK_OFF, 0, 0);
            }
            mMinimised = false;
            PlaceCloseButton(x);
        }
        return false;
    case _MSG_MOVE:
        if (mType == _VIDEO)
            KeepVideoInOwner(x, y);
        return false;
    case _MSG_HIT_TEST:
        // The title bar drags the window; the close button is pressed like a client area.
        if (y >= mTitleBorder + TitleHeight() || Inside(mCloseRect, x, y))
            return false;
        result = _HIT_CAPTION;
        return true;
    case _MSG_MOUSE_MOVE:
    case _MSG_MOUSE_LEAVE: {
        bool hovered = message.mMessage == _MSG_MOUSE_MOVE && Inside(mCloseRect, x, y);
        if (hovered != mCloseHovered) {
            mCloseHovered = hovered;
            mWindows.Invalidate(mWindow);
        }
        return false;
    }
    case _MSG_LBUTTON_DOWN:
        if (!Inside(mCloseRect, x, y))
            return false;
        // Closing may destroy the window: not from inside its own click.
        mWindows.Post(mWindow, _MSG_CLOSE, 0, 0);
        return true;
    case _MSG_CLOSE:
        if (!mCloseHides)
            return false;
        HidePage();
        mWindows.Send(mOwner, _MSG_OWNER_BLINK_OFF, 0, 0);
        return true;
    default:
        return false;
    }
}

} // namespace Vexel
