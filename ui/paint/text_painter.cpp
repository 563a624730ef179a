#include "ui/paint/text_painter.h"

#include "platform/native_path.h"
#include "ui/paint/painter.h"

#include <pango/pangocairo.h>

namespace Vexel {

namespace {

PangoLayout* MakeLayout(StringPtr text, const TextFont& font)
{
    PangoLayout* layout = pango_layout_new(TextContext());
    pango_layout_set_font_description(layout, FontDescription(font.mFace, font.mSize, font.mKind));
    std::string narrow = NarrowText(text);
    pango_layout_set_text(layout, narrow.c_str(), int(narrow.size()));
    return layout;
}

void Show(cairo_t* context, PangoLayout* layout, _dword rgb, int x, int y)
{
    cairo_save(context);
    SetColour(context, rgb);
    cairo_move_to(context, x, y);
    pango_cairo_show_layout(context, layout);
    cairo_restore(context);
}

} // namespace

TextSize MeasureText(StringPtr text, const TextFont& font)
{
    if (text.IsEmpty())
        return {};
    PangoLayout* layout = MakeLayout(text, font);
    PangoRectangle ink;
    pango_layout_get_extents(layout, &ink, _null);
    g_object_unref(layout);
    return TextSize{ink.width / PANGO_SCALE, ink.height / PANGO_SCALE};
}

void DrawText(cairo_t* context, StringPtr text, const TextFont& font, _dword rgb, const WindowRect& layoutRect,
              int align, bool wrap)
{
    if (text.IsEmpty() || layoutRect.Width() <= 0)
        return;
    PangoLayout* layout = MakeLayout(text, font);
    pango_layout_set_width(layout, layoutRect.Width() * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (!wrap)
        pango_layout_set_width(layout, -1);
    int x = layoutRect.mLeft;
    if (wrap) {
        pango_layout_set_alignment(layout, align == 1 ? PANGO_ALIGN_CENTER
                                           : align == 2 ? PANGO_ALIGN_RIGHT
                                                        : PANGO_ALIGN_LEFT);
    } else if (align == 1 || align == 2) {
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, _null, &logical);
        x += align == 1 ? (layoutRect.Width() - logical.width) / 2 : layoutRect.Width() - logical.width;
    }
    Show(context, layout, rgb, x, layoutRect.mTop);
    g_object_unref(layout);
}

void DrawText(cairo_t* context, StringPtr text, const TextFont& font, _dword rgb, int x, int y)
{
    if (text.IsEmpty())
        return;
    PangoLayout* layout = MakeLayout(text, font);
    Show(context, layout, rgb, x, y);
    g_object_unref(layout);
}

} // namespace Vexel
