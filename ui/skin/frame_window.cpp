/*
 * Keeps a frame's controls, shape and attached window in one record and turns window messages into
 * changes of it. Create makes the window and ties it to the record, and Destroy undoes that but
 * keeps the controls. OnMessage offers each message to the core's hook first and handles what the
 * hook leaves. The setters work without a window too: they change the record, and Repaint does
 * nothing until there is something to draw on.
 */
#include "ui/skin/frame_window.h"

#include "common/log.h"

namespace Vexel {

namespace {

// The result points at the array's own element, so it is good only while that element stays in
// place. Of two controls with one id the first is found.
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
    Repaint();
    return true;
}

bool FrameWindow::SetProgress(int id, float value)
{
    FrameProgressBar* bar = FindProgressBar(id);
    if (bar == _null)
        return false;
    bar->mValue = value;
    Repaint();
    return true;
}

void FrameWindow::AttachWindow(WindowHandle window, int x, int y, int width, int height)
{
    mAttached = window;
    // One non-zero value replaces the pair: (0, 5) sets mAttachX to 0, while (0, 0) keeps the old
    // offset. The size works the same way.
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

// Without a window the shape is only stored, and Create applies it later. With one, the layered
// style is taken off before the shape is set.
void FrameWindow::SetShape(Array<WindowRect> shape)
{
    mShape = std::move(shape);
    mType = _FRAME_NORMAL;
    if (mWindows == _null || mWindow == 0)
        return;
    mWindows->SetStyle(mWindow, mWindows->Style(mWindow), mWindows->ExStyle(mWindow) & ~_EXSTYLE_LAYERED);
    mWindows->SetShape(mWindow, mShape);
    Repaint();
}

void FrameWindow::Repaint()
{
    if (mWindows != _null && mWindow != 0)
        mWindows->Invalidate(mWindow);
}

} // namespace Vexel

namespace Vexel {

namespace {

void StyleForType(int type, WindowDesc& desc)
{
    switch (type) {
    case _FRAME_LAYERED:
        desc.mStyle = _STYLE_POPUP | _STYLE_SYSTEM_MENU | _STYLE_MINIMISE_BOX;
        desc.mExStyle = _EXSTYLE_LAYERED;
        break;
    case _FRAME_NORMAL: desc.mStyle = _STYLE_POPUP | _STYLE_SYSTEM_MENU | _STYLE_MINIMISE_BOX; break;
    case _FRAME_TOOL:
        desc.mStyle = _STYLE_POPUP;
        desc.mExStyle = _EXSTYLE_TOOL_WINDOW;
        break;
    // The styles stay as WindowDesc sets them up.
    default: break;  // a plain overlapped window
    }
}

} // namespace

FrameWindow::~FrameWindow()
{
    // The list's window is closed before the frame's own. Unlike Destroy, this does not call
    // mOnDestroy.
    mDropDown.reset();
    if (mWindows != _null && mWindow != 0)
        mWindows->DestroyWindow(mWindow);
}

bool FrameWindow::Create(IWindowSystem& windows, int index, int type, StringPtr title, int x, int y, int width,
                         int height)
{
    // A record holds one window at a time; after Destroy it can be created again.
    if (mWindow != 0)
        return false;
    WindowDesc desc;
    desc.mKind = WindowKind::_FRAME;
    StyleForType(type, desc);
    desc.mX = x;
    desc.mY = y;
    desc.mWidth = width;
    desc.mHeight = height;
    desc.mTitle = title;
    desc.mProcedure = this;
    WindowHandle window = windows.CreateWindow(desc);
    if (window == 0) {
        TraceLog(u"[MC] Create frame window %d failed", index);
        return false;
    }
    mWindows = &windows;
    mWindow = window;
    mIndex = index;
    mType = type;
    mWidth = width;
    mHeight = height;
    // A shape stored earlier is applied now. SetShape needs mWindows and mWindow, so they are set
    // above, and it turns mType into _FRAME_NORMAL even for a layered type.
    if (mShape.Length() > 0)
        SetShape(mShape);
    // A false from the hook is passed on, but the window stays and still has to be destroyed.
    return mOnCreate != _null ? mOnCreate(*this) : true;
}

void FrameWindow::Destroy()
{
    if (mWindow == 0)
        return;
    // The hook runs while the window still exists.
    if (mOnDestroy != _null)
        mOnDestroy();
    mDropDown.reset();
    mWindows->DestroyWindow(mWindow);
    mWindow = 0;
}

void FrameWindow::PlaceAttached()
{
    WindowRect rect;
    if (mAttached == 0 || !mWindows->GetRect(mWindow, rect))
        return;
    // A frame at (100, 50) with the offset (8, 30) puts the attached window at (108, 80).
    mWindows->Move(mAttached, rect.mLeft + mAttachX, rect.mTop + mAttachY, mAttachWidth, mAttachHeight);
}

// State 2 marks where the press began, and ReleaseButtons counts a click only on a button that
// still has it. The others return to normal.
void FrameWindow::PressButtons(int x, int y)
{
    for (FrameButton& button : mButtons)
        button.mState = button.mRect.ContainsStrictly(x, y) ? 2 : 0;
    Repaint();
}

void FrameWindow::ReleaseButtons(int x, int y)
{
    // A click is a press and a release over the same button; the hook may change the frame, so
    // the clicked buttons are collected before any hook runs.
    struct Click {
        int mAction;
        ScriptObject* mButton;
    };
    Array<Click> clicks;
    for (FrameButton& button : mButtons) {
        bool inside = button.mRect.ContainsStrictly(x, y);
        if (inside && button.mState == 2)
            clicks.Append(Click{button.mAction, button.mButton});
        button.mState = inside ? 1 : 0;
    }
    Repaint();
    if (sHooks.mOnButton == _null)
        return;
    for (const Click& click : clicks)
        sHooks.mOnButton(click.mAction, click.mButton, *this);
}

bool FrameWindow::OnMessage(const WindowMessage& message, std::intptr_t& result)
{
    result = 0;
    // The hook has no access to result, so a message it handles is answered with 0.
    if (sHooks.mOnMessage != _null && sHooks.mOnMessage(message, *this))
        return true;
    switch (message.mMessage) {
    case _MSG_CLOSE:
        // The launcher keeps its frames until shutdown: closing one only hides it.
        mWindows->Show(mWindow, ShowCommand::_HIDE);
        return true;
    case _MSG_PAINT: Paint(reinterpret_cast<cairo_t*>(message.mWParam)); return true;
    case _MSG_HIT_TEST: result = HitTest(PairLow(message.mLParam), PairHigh(message.mLParam)); return true;
    // From here on, the mouse, move and activation cases do their work and still return false, as
    // for a message not handled.
    case _MSG_MOUSE_MOVE: TrackPointer(PairLow(message.mLParam), PairHigh(message.mLParam)); return false;
    case _MSG_MOUSE_LEAVE: TrackPointer(-1, -1); return false;
    case _MSG_KEY_DOWN: return RecordKey(message);
    case _MSG_LBUTTON_DOWN:
        PressButtons(PairLow(message.mLParam), PairHigh(message.mLParam));
        PressBoxes(PairLow(message.mLParam), PairHigh(message.mLParam));
        return false;
    case _MSG_LBUTTON_UP:
        ReleaseButtons(PairLow(message.mLParam), PairHigh(message.mLParam));
        return false;
    case _MSG_MOVE:
    case _MSG_MOUSE_ACTIVATE:
        if (mFollow)
            PlaceAttached();
        return false;
    case _MSG_ACTIVATE:
        // A zero wParam means the frame is losing activation, when there is nothing to bring
        // along.
        if (mFollow && message.mWParam != 0)
            PlaceAttached();
        return false;
    default:
        return false;
    }
}

} // namespace Vexel
