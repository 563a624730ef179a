// The IM and video windows' own handling besides their title bar: the messages their page sends,
// restoring the IM window, and the video window's place inside its owner.
#include "common/log.h"
#include "ui/skin/web_window.h"

#include <algorithm>

namespace Vexel {

namespace {

// The video window keeps this far inside a maximised owner, and below the owner's title bar.
constexpr int _MAXIMISED_MARGIN = 10;
constexpr int _VIDEO_TOP_GAP = 50;

} // namespace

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
    // Their page's window.external calls come to the window itself: it is the page's top-level window.
    switch (message.mMessage) {
    case _MSG_NEW_IM_MESSAGE:
        if (mWindows.ForegroundWindow() == mWindow && mWindows.IsVisible(mWindow)) {
            TraceLog(u"webpage got new msg, but window foreground");
        } else {
            TraceLog(u"webpage got new msg");
            mWindows.Send(mOwner, _MSG_NEW_IM_MESSAGE, 0, 0);
        }
        if (!mWindows.IsVisible(mWindow))
            mWindows.Show(mWindow, ShowCommand::_MINIMISE);
        mWindows.Flash(mWindow);
        return true;
    case _MSG_PAGE_SERVER_NAME: {
        StringPtr name(reinterpret_cast<const char16_t*>(message.mWParam));
        mWindows.SetTitle(mWindow, String(name) + mTitleSuffix);
        mWindows.Send(mOwner, _MSG_PAGE_SERVER_NAME, message.mWParam, message.mLParam);
        mWindows.Invalidate(mWindow);
        return true;
    }
    case _MSG_PAGE_LOG:
        TraceLog(u"[MC] WEB 0x%x LOG: %ls", mWindow, reinterpret_cast<const char16_t*>(message.mWParam));
        return false;
    case _MSG_SIZE:
        if (message.mWParam == _SIZE_MINIMISED) {
            mMinimised = true;
        } else {
            if (mMinimised && message.mWParam == _SIZE_RESTORED) {
                TraceLog(u"webpage restored, clear blur");
                mWindows.Send(mOwner, _MSG_BLINK_OFF, 0, 0);
            }
            mMinimised = false;
        }
        return false;
    case _MSG_MOVE:
        if (mType == _VIDEO)
            KeepVideoInOwner(x, y);
        return false;
    default:
        return false;
    }
}

} // namespace Vexel
