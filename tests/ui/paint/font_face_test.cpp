#include "ui/paint/font_face.h"
#include "ui/paint/text_painter.h"

#include <gtest/gtest.h>

#include <pango/pangocairo.h>

using namespace Vexel;

namespace {

bool Covers(StringPtr family, gunichar c)
{
    const PangoFontDescription* description = FontDescription(family, 12, FontSizeKind::_EM);
    PangoFont* font = pango_font_map_load_font(pango_context_get_font_map(TextContext()), TextContext(), description);
    bool covers = font != nullptr && pango_font_has_char(font, c);
    if (font != nullptr)
        g_object_unref(font);
    return covers;
}

} // namespace

TEST(FontFace, WindowsFacesFallBackToAFaceOfTheirScriptThenToSansSerif)
{
    // The built-in skin's labels are Chinese: a face that draws them must be installed.
    String hei = ResolveFontFamily(u"黑体");
    EXPECT_NE(hei, String(u"sans-serif"));
    EXPECT_TRUE(Covers(hei, 0x4E2D));
    EXPECT_EQ(ResolveFontFamily(u"SimHei"), hei) << "the same face by its Latin name";
    EXPECT_EQ(ResolveFontFamily(u"Microsoft YaHei"), hei);
    EXPECT_EQ(ResolveFontFamily(u"No Such Face"), String(u"sans-serif"));
    EXPECT_EQ(ResolveFontFamily(u""), String(u"sans-serif"));
    EXPECT_EQ(ResolveFontFamily(u"dejavu sans"), String(u"DejaVu Sans")) << "installed faces match without case";
}

TEST(FontFace, TextIsMeasuredByItsOutlinesAndCellSizesAreSmaller)
{
    TextSize empty = MeasureText(u"", TextFont{u"黑体", 13});
    EXPECT_EQ(empty.mWidth, 0);
    TextSize one = MeasureText(u"刷新", TextFont{u"黑体", 13});
    TextSize two = MeasureText(u"刷新刷新", TextFont{u"黑体", 13});
    EXPECT_GT(one.mWidth, 20);
    EXPECT_LE(one.mWidth, 26) << "outline bounds, no side bearings or padding";
    EXPECT_GT(two.mWidth, 2 * one.mWidth - 2);
    EXPECT_LE(one.mHeight, 13);
    TextSize cell = MeasureText(u"刷新", TextFont{u"黑体", 13, FontSizeKind::_CELL});
    EXPECT_LT(cell.mWidth, one.mWidth) << "a cell height holds ascent and descent, so the letters are smaller";
}
