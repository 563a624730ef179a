// An item of the main window's standard menu bar, kept to look up the command of a click.
#pragma once

#include "common/string.h"
#include "ui/window_system/image.h"

namespace Vexel {

struct MenuBarItem {
    int mId = 0;
    String mCaption;
    String mURL;
    bool mRightJustify = false;  // placed at the right end of the menu bar
    ImagePtr mPicture;           // shown instead of the caption; null for a text item
};

} // namespace Vexel
