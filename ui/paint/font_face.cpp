/*
 * Finds an installed family for a face name and builds the Pango descriptions that text is
 * measured and drawn with, all on one font map and one text context. FontDescription takes its
 * family from ResolveFontFamily, which tries the name itself, then a family covering the same
 * script, then sans-serif. Both remember their results in static maps for the life of the program
 * and use no lock, so calls must not overlap between threads.
 */
#include "ui/paint/font_face.h"

#include "common/log.h"
#include "platform/native_path.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace Vexel {

namespace {

// Windows faces whose names do not say which script they are for: a letter of that script.
struct FaceScript {
    // Must be written case-folded, since ScriptSample compares it with the folded face name; an
    // entry with a capital would not match.
    const char* mFace;
    gunichar mSample;
};
constexpr gunichar _HAN = 0x4E2D;       // 中
constexpr gunichar _KANA = 0x3042;      // あ
constexpr gunichar _HANGUL = 0xD55C;    // 한
constexpr FaceScript _FACE_SCRIPTS[] = {
    {"simhei", _HAN}, {"simsun", _HAN}, {"nsimsun", _HAN}, {"microsoft yahei", _HAN}, {"microsoft yahei ui", _HAN},
    {"youyuan", _HAN}, {"kaiti", _HAN}, {"fangsong", _HAN}, {"lisu", _HAN}, {"dengxian", _HAN},
    {"mingliu", _HAN}, {"pmingliu", _HAN}, {"microsoft jhenghei", _HAN}, {"dfkai-sb", _HAN},
    {"ms gothic", _KANA}, {"ms pgothic", _KANA}, {"ms mincho", _KANA}, {"meiryo", _KANA}, {"yu gothic", _KANA},
    {"gulim", _HANGUL}, {"batang", _HANGUL}, {"dotum", _HANGUL}, {"malgun gothic", _HANGUL},
};

struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFree>;

// Makes names comparable without regard to case: "SimHei" and "SIMHEI" both become "simhei". The
// -1 tells GLib that the text ends at its null.
std::string Folded(const char* text)
{
    GText folded(g_utf8_casefold(text, -1));
    return folded.get();
}

// A letter of the script the face is for, 0 when it says nothing: a known face, else the first
// letter of its name outside ASCII (a face named in Chinese is a Chinese face).
gunichar ScriptSample(const std::string& face)
{
    std::string folded = Folded(face.c_str());
    for (const FaceScript& known : _FACE_SCRIPTS)
        if (folded == known.mFace)
            return known.mSample;
    // Steps by whole UTF-8 characters, not bytes. For "MS 明朝" it passes over the Latin letters and
    // the space and returns 明.
    for (const char* at = face.c_str(); *at != 0; at = g_utf8_next_char(at)) {
        gunichar c = g_utf8_get_char(at);
        if (c >= 0x80 && g_unichar_isalpha(c))
            return c;
    }
    return 0;
}

// The program's own font map, held for its whole life (the default one is kept per thread).
PangoFontMap* FontMap()
{
    static PangoFontMap* map = pango_cairo_font_map_new();
    return map;
}

std::vector<PangoFontFamily*> Families()
{
    PangoFontFamily** list = _null;
    int count = 0;
    pango_font_map_list_families(FontMap(), &list, &count);
    std::vector<PangoFontFamily*> families(list, list + count);
    // Only the array is freed here; the families in it belong to the font map, which is never
    // released.
    g_free(list);
    // Resolve takes the first family that fits, so sorting by name keeps its choice independent of
    // the order in which the map lists them.
    std::sort(families.begin(), families.end(), [](PangoFontFamily* a, PangoFontFamily* b) {
        return g_strcmp0(pango_font_family_get_name(a), pango_font_family_get_name(b)) < 0;
    });
    return families;
}

bool Covers(const char* family, gunichar sample)
{
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, family);
    pango_font_description_set_absolute_size(description, 12 * PANGO_SCALE);
    // The loaded font is a reference of our own and has to be dropped again. A family that does
    // not load counts as not covering the sample.
    PangoFont* font = pango_font_map_load_font(FontMap(), TextContext(), description);
    pango_font_description_free(description);
    bool covers = font != _null && pango_font_has_char(font, sample);
    if (font != _null)
        g_object_unref(font);
    return covers;
}

std::string Resolve(const std::string& face)
{
    if (face.empty())
        return "sans-serif";
    std::vector<PangoFontFamily*> families = Families();
    std::string folded = Folded(face.c_str());
    for (PangoFontFamily* family : families)
        if (Folded(pango_font_family_get_name(family)) == folded)
            return pango_font_family_get_name(family);
    // Monospaced families are passed over even when they have the letter. If no other family
    // covers it, or the name gives no sample, the generic family below is used.
    gunichar sample = ScriptSample(face);
    if (sample != 0)
        for (PangoFontFamily* family : families)
            if (!pango_font_family_is_monospace(family) && Covers(pango_font_family_get_name(family), sample))
                return pango_font_family_get_name(family);
    return "sans-serif";
}

} // namespace

String ResolveFontFamily(StringPtr face)
{
    // Keyed by the face as asked for, so listing the families and testing their coverage happens
    // once per face. A font installed while the program runs is not noticed for a face already in
    // here.
    static std::map<std::u16string, String> resolved;
    std::u16string key(face.View());
    auto found = resolved.find(key);
    if (found != resolved.end())
        return found->second;
    String family = WideText(Resolve(NarrowText(face)).c_str());
    if (!family.IsEqual(face))
        TraceLog(u"[MC] Font %ls is not installed: %ls stands in", face.Text(), family.Text());
    resolved.emplace(key, family);
    return family;
}

// The result is the cached object itself, shared by all who ask for the same font; callers must
// not change or free it.
const PangoFontDescription* FontDescription(StringPtr face, int pixels, FontSizeKind kind)
{
    struct Key {
        std::u16string mFace;
        int mPixels;
        FontSizeKind mKind;
        bool operator<(const Key& other) const
        {
            return std::tie(mFace, mPixels, mKind) < std::tie(other.mFace, other.mPixels, other.mKind);
        }
    };
    static std::map<Key, PangoFontDescription*> descriptions;
    // Done before the key is built, so that 0, -5 and 12 share one cached description.
    if (pixels <= 0)
        pixels = _DEFAULT_FONT_PIXELS;
    Key key{std::u16string(face.View()), pixels, kind};
    auto found = descriptions.find(key);
    if (found != descriptions.end())
        return found->second;
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, NarrowText(ResolveFontFamily(face)).c_str());
    pango_font_description_set_absolute_size(description, double(pixels) * PANGO_SCALE);
    if (kind == FontSizeKind::_CELL) {
        // The em size that gives this cell height in this face.
        PangoFontMetrics* metrics = pango_context_get_metrics(TextContext(), description, _null);
        // The metrics are for an em of the wanted pixel size, in Pango units. If 12 pixels give a
        // cell of 15, the new em is 12 * 12 / 15 = 9.6 pixels, whose cell is 12 high.
        int cell = pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
        pango_font_metrics_unref(metrics);
        // Guards the division; without usable metrics the em size set above stays. The product is
        // computed in double because in int it would overflow at 50 pixels already (51200 *
        // 51200).
        if (cell > 0)
            pango_font_description_set_absolute_size(description,
                                                     double(pixels) * PANGO_SCALE * pixels * PANGO_SCALE / cell);
    }
    descriptions.emplace(key, description);
    return description;
}

PangoContext* TextContext()
{
    static PangoContext* context = [] {
        PangoContext* made = pango_font_map_create_context(FontMap());
        // Fixed options instead of the display's: a window drawn on screen equals its picture off screen.
        cairo_font_options_t* options = cairo_font_options_create();
        // Grey antialiasing does not depend on a screen's subpixel order, and hinted metrics round
        // advances to whole pixels.
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(made, options);
        cairo_font_options_destroy(options);
        // Resolution scales sizes given in points; the descriptions made here have absolute sizes,
        // so they are not affected by it.
        pango_cairo_context_set_resolution(made, 96);
        return made;
    }();
    return context;
}

} // namespace Vexel
