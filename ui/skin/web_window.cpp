/*
 * Creates one page window, destroys it, and decides from its page's messages when it may be seen.
 * The wish to show it is kept in mShown, apart from the load flags mPageDone and mReady;
 * ApplyShown weighs them together. OnMessage calls ApplyShown again when the page gets further, so
 * a window asked for early comes up later without a new request.
 */
#include "ui/skin/web_window.h"

#include "common/log.h"

namespace Vexel {

WebWindow::~WebWindow()
{
    Destroy();
}

bool WebWindow::Create(int type, WindowHandle owner, int x, int y, int width, int height)
{
    if (mWindow != 0)
        return false;
    mType = type;
    mOwner = owner;
    mX = x;
    mY = y;
    mWidth = width;
    mHeight = height;

    WindowDesc desc;
    desc.mKind = WindowKind::_PAGE;
    desc.mProcedure = this;
    desc.mWidth = width;
    desc.mHeight = height;
    switch (type) {
    case _CHILD_PAGE: desc.mStyle = _STYLE_CHILD | _STYLE_VISIBLE; break;
    case _CAPTIONED: desc.mStyle = _STYLE_CAPTION | _STYLE_SYSTEM_MENU | _STYLE_SIZING_FRAME; break;
    case _POPUP_PAGE: desc.mStyle = _STYLE_POPUP | _STYLE_VISIBLE; break;
    default: break;
    }
    if (type == _CAPTIONED || type == _POPUP_PAGE || type == _VIDEO)
        desc.mExStyle = _EXSTYLE_TOOL_WINDOW;
    WindowRect ownerRect;
    // Only the local x and y move: with an owner at left 100, x 20 becomes 120 while mX keeps 20.
    // If the owner's rectangle cannot be had, the position is used as given.
    if ((type == _POPUP_PAGE || type == _VIDEO) && mWindows.GetRect(owner, ownerRect)) {
        x += ownerRect.mLeft;
        y += ownerRect.mTop;
    }
    desc.mX = x;
    desc.mY = y;
    if (type == _CHILD_PAGE || type == _CAPTIONED)
        desc.mParent = owner;
    else
        desc.mOwner = owner;

    mWindow = mWindows.CreateWindow(desc);
    if (mWindow == 0)
        return false;
    // Records the wish to show; with neither load flag set the window is hidden until a page
    // message brings it up.
    if (type != _IM)
        ApplyShown(true, false);
    mCloseRect = WindowRect();
    mTitleBorder = _DIALOG_FRAME_WIDTH;
    if (HasTitleBar())
        PlaceTitleBar();
    return true;
}

void WebWindow::Destroy()
{
    if (mWindow == 0)
        return;
    // The hook runs while mWindow still names the window. Clearing the handle afterwards makes a
    // second call, such as the destructor's, do nothing.
    if (mOnDestroy != _null)
        mOnDestroy();
    mWindows.DestroyWindow(mWindow);
    mWindow = 0;
}

void WebWindow::ApplyShown(bool shown, bool force, bool activate)
{
    TraceLog(u"[MC] %ls page 0x%x in window 0x%x, pagedone %d, ready %d, force %d", shown ? u"Show" : u"Hide",
             mWindow, mWindow, int(mPageDone), int(mReady), int(force));
    mShown = shown;
    // force counts for this call alone and is not stored.
    bool visible = shown && (force || mPageDone || mReady);
    mWindows.Show(mWindow, !visible ? ShowCommand::_HIDE : activate ? ShowCommand::_SHOW : ShowCommand::_SHOW_NO_ACTIVATE);
}

void WebWindow::ShowPage(bool force, bool activate)
{
    ApplyShown(true, force, activate);
}

void WebWindow::HidePage()
{
    ApplyShown(false, false);
}

// Gives the focus to the owner, since ApplyShown with its default activate has just shown the
// pop-up as the active window.
void WebWindow::FocusPopupOwner()
{
    if (mType == _POPUP_PAGE && mWindows.IsVisible(mOwner))
        mWindows.Focus(mOwner);
}

bool WebWindow::OnMessage(const WindowMessage& message, std::intptr_t& result)
{
    result = 0;
    if (HasTitleBar() && (OnTitleBarMessage(message, result) || OnPopupMessage(message, result)))
        return true;
    switch (message.mMessage) {
    case _MSG_PAGE_STARTED:
        // A first load finds mReady false, so it neither calls mOnLoad nor clears mPageDone.
        if (mReady) {
            mReady = false;
            mPageDone = false;
            if (mOnLoad != _null)
                mOnLoad(*this);
        }
        return true;
    case _MSG_PAGE_COMMITTED:
        if (mOnNavigate != _null)
            mOnNavigate(*this);
        return true;
    case _MSG_PAGE_FINISHED: {
        bool complete = mWindows.ReadyState(mWindow) == PageReadyState::_COMPLETE;
        // Without mOnReset, mReady stays false here, and only mPageDone or a forced show can
        // reveal the page.
        if (!mReady && mOnReset != _null) {
            if (complete)
                mOnReset(*this);
            mReady = true;
        }
        if (mShown && !mWindows.IsVisible(mWindow)) {
            TraceLog(u"[MC] Page 0x%x ready in window 0x%x, doc ready %d", mWindow, mWindow, int(complete));
            ApplyShown(true, false);
            FocusPopupOwner();
        }
        return true;
    }
    case _MSG_PAGE_FAILED:
        TraceLog(u"[MC] Page 0x%x visit error, pagedone %d, ready %d", mWindow, int(mPageDone), int(mReady));
        return true;
    case _MSG_PAGE_DOCUMENT_START:
        if (!mShowWhenDone) {
            TraceLog(u"[MC] Start to load page, but not shown");
            return true;
        }
        mPageDone = true;
        if (mShown && !mWindows.IsVisible(mWindow)) {
            TraceLog(u"[MC] Page 0x%x done in window 0x%x, show is %d", mWindow, mWindow, int(mShown));
            ApplyShown(true, false);
            FocusPopupOwner();
        }
        return true;
    // Types 0 to 2 pass the request to their owner; an IM (3), video (4) or ownerless window that
    // gets here returns false.
    case _MSG_CLOSE:
        // Closing a page closes the window that holds it.
        if (mType <= _POPUP_PAGE && mOwner != 0) {
            mWindows.Send(mOwner, _MSG_CLOSE, 0, 0);
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace Vexel
