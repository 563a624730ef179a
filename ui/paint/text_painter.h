// Text of the skinned windows: measured and drawn with pango in a face and size (font_face.h).
#pragma once

#include "common/string.h"
#include "ui/paint/font_face.h"
#include "ui/window_system/window_system.h"

#include <cairo.h>

namespace Vexel {

struct TextFont {
    StringPtr mFace;  // empty: the generic sans-serif family
    int mSize = 0;    // pixels; 0 or less: the default size
    FontSizeKind mKind = FontSizeKind::_EM;
};

struct TextSize {
    int mWidth = 0;
    int mHeight = 0;
};

// The bounds of the text's outlines, each side truncated to whole pixels: what title-bar rows are
// spaced by.
TextSize MeasureText(StringPtr text, const TextFont& font);

// Horizontal alignment inside the layout rectangle (0 near, 1 centre, 2 far; others count as near).
// The first line's top is at the rectangle's top; with wrap the text breaks at words to fit the
// width, else it stays one line. Nothing is clipped.
void DrawText(cairo_t* context, StringPtr text, const TextFont& font, _dword rgb, const WindowRect& layout, int align,
              bool wrap);
// One line starting at (x, y).
void DrawText(cairo_t* context, StringPtr text, const TextFont& font, _dword rgb, int x, int y);

} // namespace Vexel
