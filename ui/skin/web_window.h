// The record of one page window: the login page, the game page, pop-up pages, the IM and video
// windows. It turns the page events of its window into the page-state flags and the core's hooks,
// so that a new page stays hidden until it has loaded.
#pragma once

#include "common/string.h"
#include "ui/window_system/image.h"
#include "ui/window_system/window_system.h"

#include <cairo.h>

namespace Vexel {

class WebWindow : public IWindowProcedure {
public:
    // Types.
    static constexpr int _CHILD_PAGE = 0;
    static constexpr int _CAPTIONED = 1;
    static constexpr int _POPUP_PAGE = 2;
    static constexpr int _IM = 3;
    static constexpr int _VIDEO = 4;
    // The width of the border drawn around the IM and video windows' title bars.
    static constexpr int _DIALOG_FRAME_WIDTH = 3;

    explicit WebWindow(IWindowSystem& windows) : mWindows(windows) {}
    // The window goes with its record: the window system must never call a record that is gone.
    // Records therefore go before the window system does.
    ~WebWindow() override;
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    // Child pages and captioned windows are placed in the owner; pop-up and video windows are
    // top-level, placed relative to the owner's top-left corner. False when the window cannot be
    // made (or one exists already).
    bool Create(int type, WindowHandle owner, int x, int y, int width, int height);
    // Calls onDestroy, then destroys the window.
    void Destroy();

    // The core's wish to see the page: shown once it has loaded (or at once when forced); without
    // activate it comes up without taking the focus.
    void ShowPage(bool force, bool activate = true);
    void HidePage();

    bool OnMessage(const WindowMessage& message, std::intptr_t& result) override;

    // The skinned title bar of the IM and video windows: the stretched title image (its height is
    // the title bar's, _PLAIN_TITLE_HEIGHT without one) and the close button, whose right edge is
    // closeRight inside the right border and its top closeTop below the top border.
    static constexpr int _PLAIN_TITLE_HEIGHT = 27;
    void SetTitleBar(ImagePtr back, ImagePtr closeNormal, ImagePtr closeHover, int closeTop, int closeRight);
    bool HasTitleBar() const { return mType == _IM || mType == _VIDEO; }

    WindowHandle mWindow = 0;
    void (*mOnDestroy)() = _null;
    int mType = _CHILD_PAGE;
    WindowHandle mOwner = 0;
    bool mCloseHides = false;  // IM and video windows
    bool mTopmost = false;
    int mX = 0, mY = 0, mWidth = 0, mHeight = 0;  // as given at creation
    bool mReady = false;        // the first complete document was seen (only with onReset set)
    bool mPageDone = false;     // the page's scripts started (only with showWhenDone set)
    bool mShown = false;        // the core wants the page visible
    bool mShowWhenDone = false;
    bool mWasVisible = false;   // before the boss key hid it
    void (*mOnLoad)(WebWindow& page) = _null;      // a ready page starts to navigate away
    void (*mOnNavigate)(WebWindow& page) = _null;  // a navigation was committed
    void (*mOnReset)(WebWindow& page) = _null;     // once, at the first complete document
    // The skinned title bar of the IM and video windows.
    int mTitleBorder = _DIALOG_FRAME_WIDTH;
    _dword mBorderColor = 0xA9D6DB;
    _dword mTitleColor = 0xFFFFFF;
    String mTitleFont = u"幼圆";
    String mTitleSuffix;
    ImagePtr mTitleBack;
    ImagePtr mCloseNormal;
    ImagePtr mCloseHover;
    int mCloseTop = 0;
    int mCloseRight = 0;
    WindowRect mCloseRect;  // window coordinates, set when the button is drawn
    bool mCloseHovered = false;

private:
    // The page messages of the IM and video windows, their restoring and the video window's place.
    bool OnPopupMessage(const WindowMessage& message, std::intptr_t& result);
    // The video window stays inside its owner; it keeps its offset from the owner's corner.
    void KeepVideoInOwner(int x, int y);

    // Records the core's wish and shows the window only when the page can be seen; traced.
    void ApplyShown(bool shown, bool force, bool activate = true);
    void FocusPopupOwner();
    // The title bar's share of the messages: paint, hit test, hover and the close button.
    bool OnTitleBarMessage(const WindowMessage& message, std::intptr_t& result);
    void PaintTitleBar(cairo_t* context);
    int TitleHeight() const;
    // Tells the window system that the page lies inside the border and below the title bar.
    void PlaceTitleBar();
    // The close button (or a close request) of a window that hides instead of closing.
    void HideToOwner();

    IWindowSystem& mWindows;
    bool mMinimised = false;
};

} // namespace Vexel
