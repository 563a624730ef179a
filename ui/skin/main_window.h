// The main window's record: the launcher's one top-level window for the game page and the game,
// with its skinned title bar. Scripts fill it before the window exists; the core creates the
// window when a stage first needs it.
#pragma once

#include "common/array.h"
#include "common/string.h"
#include "ui/skin/menu_bar_item.h"
#include "ui/skin/title_bar_item.h"
#include "ui/window_system/image.h"
#include "ui/window_system/window_hooks.h"
#include "ui/window_system/window_system.h"

#include <cairo.h>

namespace Vexel {

// Creation options: the launcher's window flags (0x10 and up) and the placement bits below them.
inline constexpr _dword _MAIN_CAPTION = 0x1;          // else a pop-up
inline constexpr _dword _MAIN_PLAIN_CHILD = 0x2;      // the other bits are then ignored
inline constexpr _dword _MAIN_TOOL_WINDOW = 0x4;
inline constexpr _dword _MAIN_TOPMOST = 0x8;
inline constexpr _dword _MAIN_SYSTEM_BUTTON = 0x10;   // these three only without a custom title bar
inline constexpr _dword _MAIN_MAXIMISE_BUTTON = 0x20;
inline constexpr _dword _MAIN_MINIMISE_BUTTON = 0x40;
inline constexpr _dword _MAIN_NOT_RESIZABLE = 0x80;
inline constexpr _dword _MAIN_MAXIMISE_AT_START = 0x100;

class MainWindow : public IWindowProcedure {
public:
    MainWindow() = default;
    // The window goes with its record.
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Makes the (hidden) window centred in the work area with the creation options above, its menu
    // bar from mMenuBarItems, then calls mHooks.mOnCreate. False when it exists or cannot be made.
    // Points the engine record's main window at this record.
    bool Create(IWindowSystem& windows, int width, int height, StringPtr title, _dword options);
    // Calls mHooks.mOnDestroy, then destroys the window; the record stays.
    void Destroy();
    // Paints and answers hit tests itself and keeps pointer messages over the title bar (a press
    // on an item sends its command). Commands (menu bar and title-bar items) reach mHooks.mOnCommand with the item's caption and
    // URL; every other message goes to mHooks.mOnMessage first. A close the hooks leave alone does
    // not destroy the window.
    bool OnMessage(const WindowMessage& message, std::intptr_t& result) override;

    // Adds an item to the left or right menu row, or to the button row, keeping the row sorted by
    // order; an item goes after those with the same order.
    void AddTitleBarItem(TitleBarItem item, bool rightRow);
    void AddTitleBarButton(TitleBarItem item);
    // Every left- and right-row item with this id (buttons are not touched): a non-empty label or
    // URL replaces the old one, the mask always replaces it. The caller repaints.
    void UpdateTitleBarItem(int id, StringPtr url, StringPtr label, _byte showMask);
    // The first item with this id in the left row, else in the right row; null when none.
    const TitleBarItem* FindTitleBarItem(int id) const;

    // The title-bar skin's left image switches the custom title bar on: the record then draws the
    // window's frame, title bar and rows itself and answers where presses land.
    bool HasCustomTitleBar() const { return mTitleLeft != _null; }
    // Replace the skin's pictures; a window that exists is repainted (and its frame placed again).
    void SetTitleBarImages(ImagePtr left, ImagePtr middle, ImagePtr right);
    void SetTitleBarIcon(ImagePtr icon);
    void SetBackgroundLogo(ImagePtr logo);
    // Paints the whole window in window coordinates: border, title bar, rows and the client area
    // (white, with the logo centred while mShowLogo is set).
    void Paint(cairo_t* context);
    // _HIT_* for a point in window coordinates: the sizing border, the caption (the title bar
    // outside its items), or the client area (items included, so that a press on one is a click).
    std::intptr_t HitTest(int x, int y);
    // The item that blinks (0: none). A blink interrupted while the item was covered shows it
    // normally again at once.
    void SetBlinkItem(int id);
    // One blink step from the idle step: every half second (counted from the first step after a
    // toggle) the blinking item of the right row toggles between its label background alone and
    // its normal look.
    void AnimateTitleBar();

    IWindowSystem* mWindows = _null;
    WindowHandle mWindow = 0;
    WindowHooks mHooks;
    String mMenuFont = u"黑体";
    _dword mMenuColor = 0xC6AA66;       // 0xRRGGBB
    _dword mMenuHoverColor = 0xE8B978;
    int mMenuFontSize = 13;             // pixels
    int mMinWidth = 0;                  // the minimum size applies only when both are non-zero
    int mMinHeight = 0;
    // The title text is drawn only with a font; at most _MAX_TITLE characters of it.
    static constexpr _dword _MAX_TITLE = 31;
    String mTitleFont;
    _dword mTitleColor = 0;
    int mBorderWidth = 0;
    _dword mBorderColor = 0xFFFFFF;
    int mMenuTop = 0;
    int mMenuLeft = 0;
    int mMenuRight = 0;
    int mMenuGap = 0;
    int mCaptionExtra = 0;
    ImagePtr mLogo;
    // The title-bar skin; the left image switches the custom title bar on and gives its height.
    ImagePtr mTitleLeft;
    ImagePtr mTitleMiddle;
    ImagePtr mTitleRight;
    bool mShowLogo = false;
    bool mResizable = true;
    int mBlinkItem = 0;      // 0: none blinks
    int mBlinkCount = 0;     // toggles since the blink started
    _dword mBlinkLast = 0;   // tick of the last toggle, 0 = restart timing
    ImagePtr mIcon;
    Array<MenuBarItem> mMenuBarItems;
    Array<TitleBarItem> mLeftItems;
    Array<TitleBarItem> mRightItems;
    Array<TitleBarItem> mButtons;

    // Half a second between blink toggles.
    static constexpr _dword _BLINK_INTERVAL = 500;

private:
    bool IsMaximised() const;
    bool OuterSize(int& width, int& height) const;
    // Tells the window system where the drawn frame ends and the client area begins.
    void PlaceFrame();
    void Repaint();
    // The first item strictly containing the point: buttons, then the left row, then the right row.
    TitleBarItem* ItemAt(int x, int y);
    // Hover on that item (null: none), normal look for every other; repaints when a look changed.
    void SetHover(const TitleBarItem* hovered);
    // True when the point lies in the title bar (border above it included).
    bool InTitleBar(int y) const;
    // Pointer messages over the title bar; false for those the core is to see.
    bool OnPointer(const WindowMessage& message);

    // The caption and URL of the menu bar item with this id, else the URL of the title-bar item.
    void FindCommand(int id, String& caption, String& url) const;
};

} // namespace Vexel
