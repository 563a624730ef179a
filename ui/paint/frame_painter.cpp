/*
 * Paints a whole FrameWindow onto a cairo context. PaintFrame clears the surface, clips to the
 * window's shape, then draws the background, buttons, labels, progress bars and native-style boxes
 * in that order, so later ones cover earlier ones. Background, buttons and bars come from
 * pictures, while the boxes are built from filled rectangles and short paths in fixed colours.
 * Helpers that narrow the clip save and restore the context around it, so the shape's clip holds
 * for everything drawn after them.
 */
#include "ui/paint/frame_painter.h"

#include "common/string_formatter.h"
#include "ui/paint/painter.h"
#include "ui/paint/text_painter.h"
#include "ui/window_system/hot_key_value.h"

#include <algorithm>
#include <cmath>

namespace Vexel {

namespace {

// The system's look of the native boxes, whose own colours are kept but not applied.
constexpr _dword _FIELD_COLOUR = 0xFFFFFF;
constexpr _dword _FIELD_TEXT = 0x000000;
constexpr _dword _FIELD_BORDER = 0x7A7A7A;
constexpr _dword _ARROW_BACK = 0xE5E5E5;
constexpr _dword _ARROW_COLOUR = 0x404040;
constexpr _dword _SHADOW = 0xA0A0A0;
constexpr _dword _DARK_SHADOW = 0x696969;
constexpr _dword _LIGHT = 0xE3E3E3;
constexpr int _CHECK_SIZE = 13;

// State 1 picks the hover picture, 2 the pressed one and other values the normal one. A missing
// hover or pressed picture falls back to the normal one, which may itself be null. The button
// keeps ownership of what is returned.
const Image* ButtonImage(const FrameButton& button)
{
    const ImagePtr& chosen = button.mState == 1 ? button.mHover : button.mState == 2 ? button.mPressed : button.mNormal;
    return (chosen != _null ? chosen : button.mNormal).get();
}

StringPtr FaceOr(const String& face)
{
    return face.IsEmpty() ? StringPtr(_DEFAULT_FACE) : StringPtr(face);
}

// Draws a border one pixel wide inside the rectangle. The bottom and right edges come last, so the
// top right and bottom left corners take the bottomRight colour.
void Frame(cairo_t* context, const WindowRect& rect, _dword topLeft, _dword bottomRight)
{
    FillRect(context, WindowRect{rect.mLeft, rect.mTop, rect.mRight, rect.mTop + 1}, topLeft);
    FillRect(context, WindowRect{rect.mLeft, rect.mTop, rect.mLeft + 1, rect.mBottom}, topLeft);
    FillRect(context, WindowRect{rect.mLeft, rect.mBottom - 1, rect.mRight, rect.mBottom}, bottomRight);
    FillRect(context, WindowRect{rect.mRight - 1, rect.mTop, rect.mRight, rect.mBottom}, bottomRight);
}

WindowRect Inset(const WindowRect& rect, int by)
{
    return WindowRect{rect.mLeft + by, rect.mTop + by, rect.mRight - by, rect.mBottom - by};
}

// A line of text in a field, vertically centred, clipped to the field.
void FieldText(cairo_t* context, StringPtr text, const FrameNativeField& field, const WindowRect& inside)
{
    TextFont font{FaceOr(field.mFont), field.mSize, FontSizeKind::_CELL};
    // The height is measured on a fixed sample with a capital and a descender, not on the text, so
    // the line sits equally high whatever the field holds.
    TextSize size = MeasureText(u"Ag", font);
    cairo_save(context);
    cairo_rectangle(context, inside.mLeft, inside.mTop, inside.Width(), inside.Height());
    cairo_clip(context);
    DrawText(context, text, font, _FIELD_TEXT, inside.mLeft + 2, inside.mTop + (inside.Height() - size.mHeight) / 2 - 1);
    cairo_restore(context);
}

void PaintComboBox(cairo_t* context, const FrameComboBox& box)
{
    const WindowRect& rect = box.mRect;
    FillRect(context, rect, _FIELD_COLOUR);
    Frame(context, rect, _FIELD_BORDER, _FIELD_BORDER);
    // The arrow part gets 17 pixels, but no more than half the box: a box 20 wide gives it 10. It
    // lies one pixel inside the border on the right, top and bottom.
    int arrowWidth = std::min(17, rect.Width() / 2);
    WindowRect arrow{rect.mRight - 1 - arrowWidth, rect.mTop + 1, rect.mRight - 1, rect.mBottom - 1};
    FillRect(context, arrow, _ARROW_BACK);
    double cx = (arrow.mLeft + arrow.mRight) / 2.0, cy = (arrow.mTop + arrow.mBottom) / 2.0;
    SetColour(context, _ARROW_COLOUR);
    cairo_move_to(context, cx - 4, cy - 2);
    cairo_line_to(context, cx + 4, cy - 2);
    cairo_line_to(context, cx, cy + 2);
    cairo_close_path(context);
    cairo_fill(context);
    // A negative selection, or one beyond the list, leaves the field blank. The text's area ends
    // where the arrow part begins.
    if (box.mSelection >= 0 && _dword(box.mSelection) < box.mItems.Length())
        FieldText(context, box.mItems[_dword(box.mSelection)], box,
                  WindowRect{rect.mLeft + 1, rect.mTop + 1, arrow.mLeft, rect.mBottom - 1});
}

void PaintCheckBox(cairo_t* context, const FrameCheckBox& box)
{
    // The square shrinks to fit a small box and is centred vertically at the left edge: in a box
    // 100 by 20 it is 13 wide and starts 3 pixels down.
    int size = std::min({_CHECK_SIZE, box.mRect.Width(), box.mRect.Height()});
    int top = box.mRect.mTop + (box.mRect.Height() - size) / 2;
    WindowRect square{box.mRect.mLeft, top, box.mRect.mLeft + size, top + size};
    FillRect(context, square, _FIELD_COLOUR);
    Frame(context, square, _DARK_SHADOW, _DARK_SHADOW);
    if (!box.mChecked)
        return;
    SetColour(context, _FIELD_TEXT);
    cairo_set_line_width(context, 2);
    // The tick's points are fractions of the square's size, so it keeps its form when the square
    // shrinks.
    cairo_move_to(context, square.mLeft + size * 0.22, square.mTop + size * 0.5);
    cairo_line_to(context, square.mLeft + size * 0.42, square.mTop + size * 0.72);
    cairo_line_to(context, square.mLeft + size * 0.8, square.mTop + size * 0.28);
    cairo_stroke(context);
}

void PaintHotKeyBox(cairo_t* context, const FrameHotKeyBox& box)
{
    FillRect(context, box.mRect, _FIELD_COLOUR);
    // The sunken edge: two lines, dark at the top left, light at the bottom right.
    Frame(context, box.mRect, _SHADOW, _FIELD_COLOUR);
    Frame(context, Inset(box.mRect, 1), _DARK_SHADOW, _LIGHT);
    // The inset of 2 keeps the text off both edge lines.
    FieldText(context, HotKeyText(box.mKey), box, Inset(box.mRect, 2));
}

void PaintLabel(cairo_t* context, const FrameLabel& label)
{
    const WindowRect& rect = label.mRect;
    cairo_save(context);
    // The clip cuts off text that is larger than the label's rectangle.
    cairo_rectangle(context, rect.mLeft, rect.mTop, rect.Width(), rect.Height());
    cairo_clip(context);
    DrawText(context, label.mText, TextFont{FaceOr(label.mFont), label.mSize, FontSizeKind::_CELL}, label.mColor, rect,
             label.mAlign, true);
    cairo_restore(context);
}

} // namespace

namespace {

float Held(float value)
{
    // NaN is tested first because comparisons with it are false, so clamp would hand it back
    // unchanged.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

} // namespace

String ProgressText(float value)
{
    // The number is padded to three places, so 0.05 gives "  5%" and 1 gives "100%", both four
    // characters long.
    return StringFormatter::Format(u"%3.0f%%", double(Held(value)) * 100);
}

void PaintProgressBar(cairo_t* context, const FrameProgressBar& bar)
{
    const WindowRect& rect = bar.mRect;
    int width = rect.Width(), height = rect.Height();
    if (width <= 0 || height <= 0)
        return;
    float value = Held(bar.mValue);
    // The fraction is cut off, and the empty part takes the rest: a bar 101 wide at 0.5 shows 50
    // filled and 51 empty columns, with no gap or overlap.
    int done = int(float(width) * value);
    cairo_save(context);
    cairo_rectangle(context, rect.mLeft, rect.mTop, width, height);
    cairo_clip(context);
    DrawImagePart(context, bar.mFilled.get(), rect.mLeft, rect.mTop, 0, 0, done, height);
    // The empty picture is read from column done onwards, so both pictures stay in place and only
    // the border between them moves as the value grows.
    DrawImagePart(context, bar.mEmpty.get(), rect.mLeft + done, rect.mTop, done, 0, width - done, height);
    // The size here is the em size, unlike labels and fields, whose sizes are cell heights.
    DrawText(context, ProgressText(value), TextFont{FaceOr(bar.mFont), bar.mSize, FontSizeKind::_EM}, bar.mColor, rect, bar.mAlign,
             false);
    cairo_restore(context);
}

void PaintFrame(cairo_t* context, const FrameWindow& frame, int width, int height)
{
    // Outside its shape nothing of the window exists; inside, an opaque window shows black where
    // its background is transparent.
    cairo_save(context);
    // Under the default operator, painting a transparent colour would change nothing; SOURCE
    // overwrites the old pixels with it. The surrounding save and restore keep the operator from
    // reaching the drawing below.
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(context, 0, 0, 0, 0);
    cairo_paint(context);
    cairo_restore(context);
    cairo_save(context);
    // A frame without shape rectangles gets no clip and is painted over its full area.
    if (frame.mShape.Length() > 0) {
        for (const WindowRect& rect : frame.mShape)
            cairo_rectangle(context, rect.mLeft, rect.mTop, rect.Width(), rect.Height());
        // With the winding rule, places where shape rectangles overlap stay inside the clip; the
        // even-odd rule would cut holes there.
        cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
        cairo_clip(context);
    }
    // A layered frame skips the black fill, so the cleared, transparent pixels remain wherever its
    // pictures do not cover them.
    if (frame.mType != _FRAME_LAYERED)
        FillRect(context, WindowRect{0, 0, width, height}, 0);
    DrawImage(context, frame.mBackground.get(), 0, 0, width, height);
    for (const FrameButton& button : frame.mButtons)
        DrawImage(context, ButtonImage(button), button.mRect.mLeft, button.mRect.mTop, button.mRect.Width(),
                  button.mRect.Height());
    for (const FrameLabel& label : frame.mLabels)
        PaintLabel(context, label);
    for (const FrameProgressBar& bar : frame.mProgressBars)
        PaintProgressBar(context, bar);
    for (const FrameComboBox& box : frame.mComboBoxes)
        PaintComboBox(context, box);
    for (const FrameCheckBox& box : frame.mCheckBoxes)
        PaintCheckBox(context, box);
    for (const FrameHotKeyBox& box : frame.mHotKeyBoxes)
        PaintHotKeyBox(context, box);
    // Lifts the shape's clip, so the caller gets the context back with the state it had.
    cairo_restore(context);
}

} // namespace Vexel
