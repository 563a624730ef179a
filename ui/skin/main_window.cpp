#include "ui/skin/main_window.h"

#include "common/engine_globals.h"
#include "common/log.h"

#include <thread>
#include <utility>

namespace Vexel {

namespace {

void InsertByOrder(Array<TitleBarItem>& row, TitleBarItem item)
{
    _dword index = row.Append(std::move(item));
    for (; index > 0 && row[index - 1].mOrder > row[index].mOrder; index--)
        std::swap(row[index - 1], row[index]);
}

} // namespace

void MainWindow::AddTitleBarItem(TitleBarItem item, bool rightRow)
{
    InsertByOrder(rightRow ? mRightItems : mLeftItems, std::move(item));
}

void MainWindow::AddTitleBarButton(TitleBarItem item)
{
    InsertByOrder(mButtons, std::move(item));
}

void MainWindow::UpdateTitleBarItem(int id, StringPtr url, StringPtr label, _byte showMask)
{
    for (Array<TitleBarItem>* row : {&mLeftItems, &mRightItems})
        for (TitleBarItem& item : *row) {
            if (item.mId != id)
                continue;
            if (!label.IsEmpty())
                item.mLabel = label;
            if (!url.IsEmpty())
                item.mURL = url;
            item.mShowMask = showMask;
        }
}

const TitleBarItem* MainWindow::FindTitleBarItem(int id) const
{
    for (const Array<TitleBarItem>* row : {&mLeftItems, &mRightItems})
        for (const TitleBarItem& item : *row)
            if (item.mId == id)
                return &item;
    return _null;
}

} // namespace Vexel

namespace Vexel {

namespace {

void StyleForOptions(_dword options, bool customTitleBar, WindowDesc& desc)
{
    if ((options & _MAIN_PLAIN_CHILD) != 0) {
        desc.mStyle = _STYLE_CHILD | _STYLE_VISIBLE;
        return;
    }
    desc.mStyle = (options & _MAIN_CAPTION) != 0 ? _STYLE_CAPTION : _STYLE_POPUP;
    if ((options & _MAIN_TOOL_WINDOW) != 0)
        desc.mExStyle |= _EXSTYLE_APP_WINDOW | _EXSTYLE_TOOL_WINDOW;
    if ((options & _MAIN_TOPMOST) != 0)
        desc.mExStyle |= _EXSTYLE_TOPMOST;
    // A custom title bar draws its own buttons.
    if (!customTitleBar) {
        if ((options & _MAIN_SYSTEM_BUTTON) != 0)
            desc.mStyle |= _STYLE_SYSTEM_MENU;
        if ((options & _MAIN_MAXIMISE_BUTTON) != 0)
            desc.mStyle |= _STYLE_MAXIMISE_BOX;
        if ((options & _MAIN_MINIMISE_BUTTON) != 0)
            desc.mStyle |= _STYLE_MINIMISE_BOX;
    }
    if ((options & _MAIN_NOT_RESIZABLE) == 0)
        desc.mStyle |= _STYLE_SIZING_FRAME;
}

} // namespace

MainWindow::~MainWindow()
{
    if (mWindows != _null && mWindow != 0)
        mWindows->DestroyWindow(mWindow);
    if (Globals().mMainWindow == this)
        Globals().mMainWindow = _null;
}

bool MainWindow::Create(IWindowSystem& windows, int width, int height, StringPtr title, _dword options)
{
    if (mWindow != 0)
        return false;
    Globals().mMainThread = std::this_thread::get_id();
    WindowRect area = windows.WorkArea();
    WindowDesc desc;
    desc.mKind = WindowKind::_MAIN;
    StyleForOptions(options, mTitleLeft != _null, desc);
    desc.mX = area.mLeft + (area.Width() - width) / 2;
    desc.mY = area.mTop + (area.Height() - height) / 2;
    desc.mWidth = width;
    desc.mHeight = height;
    desc.mTitle = title;
    desc.mProcedure = this;
    WindowHandle window = windows.CreateWindow(desc);
    if (window == 0) {
        TraceLog(u"[MC] Create main window failed");
        return false;
    }
    mWindows = &windows;
    mWindow = window;
    mResizable = (options & _MAIN_NOT_RESIZABLE) == 0;
    Globals().mMainWindow = this;
    PlaceFrame();
    // A window maximised at start is placed when the core maximises it.
    if ((options & (_MAIN_MAXIMISE_AT_START | _MAIN_PLAIN_CHILD)) == 0) {
        TraceLog(u"[MC] Move main window 0x%x at creation to %d, %d, %d, %d", window, desc.mX, desc.mY, width, height);
        windows.Move(window, desc.mX, desc.mY, width, height);
        TraceLog(u"[MC] Move main window 0x%x at creation to %d, %d, %d, %d done", window, desc.mX, desc.mY, width,
                 height);
    }
    if (mMinWidth != 0 && mMinHeight != 0)
        windows.SetMinSize(window, mMinWidth, mMinHeight);
    for (const MenuBarItem& item : mMenuBarItems)
        windows.AddMenuBarItem(window, item.mId, item.mCaption, item.mPicture, item.mRightJustify);
    return mHooks.mOnCreate != _null ? mHooks.mOnCreate() : true;
}

void MainWindow::Destroy()
{
    if (Globals().mMainWindow == this)
        Globals().mMainWindow = _null;
    if (mWindow == 0)
        return;
    if (mHooks.mOnDestroy != _null)
        mHooks.mOnDestroy();
    mWindows->DestroyWindow(mWindow);
    mWindow = 0;
}

void MainWindow::FindCommand(int id, String& caption, String& url) const
{
    for (const MenuBarItem& item : mMenuBarItems)
        if (item.mId == id) {
            caption = item.mCaption;
            url = item.mURL;
            return;
        }
    const TitleBarItem* item = FindTitleBarItem(id);
    if (item != _null)
        url = item->mURL;
}

bool MainWindow::OnMessage(const WindowMessage& message, std::intptr_t& result)
{
    result = 0;
    switch (message.mMessage) {
    case _MSG_PAINT: Paint(reinterpret_cast<cairo_t*>(message.mWParam)); return true;
    case _MSG_HIT_TEST: result = HitTest(PairLow(message.mLParam), PairHigh(message.mLParam)); return true;
    // The title bar is part of the one picture the record paints.
    case _MSG_NC_PAINT: Repaint(); return true;
    case _MSG_SIZE:
        // A maximised window has no border.
        PlaceFrame();
        break;
    default:
        if (OnPointer(message))
            return true;
        break;
    }
    if (message.mMessage == _MSG_COMMAND && mHooks.mOnCommand != _null) {
        // A command without an item (one a page sends) still reaches the core, with empty texts.
        int id = int(message.mWParam);
        String caption, url;
        FindCommand(id, caption, url);
        mHooks.mOnCommand(id, caption.Text(), url.Text());
        return true;
    }
    if (mHooks.mOnMessage != _null && mHooks.mOnMessage(message, result))
        return true;
    // The core keeps its one main window until shutdown: a close it leaves alone does nothing.
    return message.mMessage == _MSG_CLOSE;
}

} // namespace Vexel
