// One clickable item of the main window's custom title bar: a menu entry or a window button.
#pragma once

#include "common/string.h"
#include "ui/window_system/image.h"
#include "ui/window_system/window_system.h"

namespace Vexel {

// showMask bits: the item is drawn when the window's present state shares a bit with its mask.
inline constexpr _byte _SHOW_WHEN_MAXIMISED = 0x1;
inline constexpr _byte _SHOW_WHEN_NORMAL = 0x2;
inline constexpr _byte _SHOW_ALWAYS = 255;
inline constexpr _byte _SHOW_NEVER = 0;

struct TitleBarItem {
    // Where a hidden or not yet drawn item lies: never under the pointer.
    static constexpr WindowRect _HIDDEN_RECT{-100, -100, -100, -100};

    int mId = 0;           // the command sent on a click
    _word mOrder = 0;      // rows are kept sorted by it, smallest first
    _byte mState = 0;      // 0 normal, 1 hover
    ImagePtr mNormal;
    ImagePtr mHover;
    ImagePtr mPressed;     // kept with the item, never drawn
    _byte mShowMask = _SHOW_ALWAYS;
    String mURL;           // the command's argument
    String mLabel;         // drawn right of the image; may be empty
    int mLabelOffset = 0;  // of the label from the item's top
    ImagePtr mLabelBack;
    ImagePtr mLabelBackHover;
    WindowRect mHitRect = _HIDDEN_RECT;  // window coordinates, set when drawn
};

} // namespace Vexel
