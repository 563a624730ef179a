// The main window's record: the launcher's one top-level window for the game page and the game,
// with its skinned title bar. Scripts fill it before the window exists; the core creates the
// window when a stage first needs it.
#pragma once

#include "common/array.h"
#include "common/string.h"
#include "ui/image.h"
#include "ui/menu_bar_item.h"
#include "ui/title_bar_item.h"
#include "ui/window_hooks.h"
#include "ui/window_system.h"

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
    // Commands (menu bar and title-bar items) reach mHooks.mOnCommand with the item's caption and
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

private:
    // The caption and URL of the menu bar item with this id, else the URL of the title-bar item.
    void FindCommand(int id, String& caption, String& url) const;
};

} // namespace Vexel
