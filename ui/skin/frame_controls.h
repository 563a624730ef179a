// The controls a frame window carries: image buttons, labels, a combo box, a check box, a hot-key
// box and progress bars. Each keeps its value here, so the core reads and sets it without a display.
#pragma once

#include "common/array.h"
#include "common/string.h"
#include "ui/window_system/image.h"
#include "ui/window_system/window_system.h"

namespace Vexel {

class ScriptObject;

// Button actions.
inline constexpr int _BUTTON_CLOSE = 0;
inline constexpr int _BUTTON_MINIMISE = 1;
inline constexpr int _BUTTON_USER = 2;

// Text alignment of labels and progress bars; other values count as _ALIGN_NEAR.
inline constexpr int _ALIGN_NEAR = 0;
inline constexpr int _ALIGN_CENTRE = 1;
inline constexpr int _ALIGN_FAR = 2;

struct FrameButton {
    int mAction = _BUTTON_USER;
    ScriptObject* mButton = _null;  // the script's button object of a user button
    int mState = 0;                 // 0 normal, 1 hover, 2 pressed
    WindowRect mRect;               // client coordinates
    ImagePtr mNormal;
    ImagePtr mHover;
    ImagePtr mPressed;
    bool mHandCursor = false;
};

struct FrameLabel {
    int mId = 0;
    WindowRect mRect;
    String mText;
    String mFont;      // empty: the default face
    _dword mColor = 0; // 0xRRGGBB
    int mSize = 0;     // cell height, pixels
    int mAlign = _ALIGN_NEAR;
};

// What the native text controls (combo box, hot-key box) share. Their colours are kept but the
// system's own are used.
struct FrameNativeField {
    int mId = 0;
    WindowRect mRect;
    String mFont;
    _dword mTextColor = 0;
    int mSize = 0;
    _dword mBackColor = 0;
    WindowHandle mControl = 0;
};

struct FrameComboBox : FrameNativeField {
    Array<String> mItems;
    int mSelection = -1;  // -1: nothing chosen
};

struct FrameCheckBox {
    int mId = 0;
    WindowRect mRect;
    bool mChecked = false;
    WindowHandle mControl = 0;
};

struct FrameHotKeyBox : FrameNativeField {
    _dword mKey = 0;  // the stored hot-key form (window_system.h)
};

struct FrameProgressBar {
    int mId = 0;
    WindowRect mRect;
    String mFont;      // empty: the default face
    _dword mColor = 0;
    int mSize = 0;
    int mAlign = _ALIGN_NEAR;
    ImagePtr mFilled;
    ImagePtr mEmpty;
    float mValue = 0;  // 0 to 1
};

} // namespace Vexel
