// vexel-skin [--lang en|zh] OUT_DIR: draws the default launcher's skin images (backgrounds, title-bar pieces,
// buttons in their normal, hover and pressed states, icons) as PNG files into OUT_DIR. The build
// runs it and carries the pictures with LAUNCHER.LUA as the launcher's resources; the sizes are
// the places the default script gives them.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Labels are Chinese, or English with --lang en; this face has both.
const char* const _FONT = "WenQuanYi Micro Hei";

bool sEnglish = false;

// A label in the skin's language: the Chinese text as written, or its English counterpart.
const char* Say(const char* chinese)
{
    static const struct {
        const char* mChinese;
        const char* mEnglish;
    } sLabels[] = {
    {"演示游戏", "Demo Game"},
    {"Vexel Demo 启动器", "Vexel Demo Launcher"},
    {"当前服务器:", "Server:"},
    {"选择服务器:", "Choose:"},
    {"老板键设置", "Boss key"},
    {"快捷键:", "Hot key:"},
    {"启用老板键", "Use the boss key"},
    {"按下快捷键即可隐藏全部窗口", "The hot key hides every window at once"},
    {"安装游戏插件", "Game plug-in"},
    {"进入游戏需要安装游戏插件", "The game needs its plug-in"},
    {"点击此处开始安装", "Click here to install it"},
    {"游戏插件", "Game plug-in"},
    {"游戏插件安装完成", "The plug-in is installed"},
    {"点击此处进入游戏", "Click here to play"},
    {"正在更新", "Updating"},
    {"正在复制文件, 请稍候...", "Copying files, please wait..."},
    {"清除缓存", "Clean cache"},
    {"切换", "Switch"},
    {"注销", "Log off"},
    {"确定", "OK"},
    };
    if (sEnglish)
        for (const auto& label : sLabels)
            if (std::strcmp(label.mChinese, chinese) == 0)
                return label.mEnglish;
    return chinese;
}

// Channels run from 0 to 1, as cairo takes them. The alpha defaults to 1, so a colour given with
// three channels is opaque.
struct Colour {
    double r, g, b, a = 1;
};

// Splits a 0xRRGGBB value into channels. 0xC6AA66 gives 198 / 255, 170 / 255 and 102 / 255, about
// 0.78, 0.67 and 0.40. Bits above the lowest 24 are masked away, so transparency comes only from
// alpha.
Colour Rgb(unsigned value, double alpha = 1)
{
    return Colour{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, alpha};
}

// The palette shared by the painters below. Changing a value here recolours each picture that uses
// it, while shades written as Rgb(...) inside a painter stay as they are.
const Colour _GOLD = Rgb(0xC6AA66);
const Colour _LIGHT_GOLD = Rgb(0xF0D890);
const Colour _BORDER = Rgb(0x806142);
const Colour _DARK = Rgb(0x2A2726);
const Colour _PANEL = Rgb(0x3A302A);
const Colour _TEXT = Rgb(0xFFF064);

void SetColour(cairo_t* cr, const Colour& colour)
{
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
}

// Only adds the outline to the current path. The caller decides whether to fill, stroke or clip
// it. The four arcs run clockwise from the top right corner, and cairo joins the end of one to the
// start of the next with a straight edge.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    // A radius over half the shorter side would make the corner arcs overlap. A 10 x 6 box asked
    // for radius 5 gets 3.
    radius = std::fmin(radius, std::fmin(w, h) / 2);
    // Without a new sub-path, cairo would draw a line from the current point to the first arc,
    // which would show when the path already holds another shape.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Text in the box (x, y, w, h): centred, or from the left edge, and centred vertically.
void Text(cairo_t* cr, const std::string& text, double x, double y, double w, double h, int pixels,
          const Colour& colour, bool centred = true)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(_FONT);
    // The absolute size is in device units times PANGO_SCALE, so pixels means pixels whatever font
    // resolution is set. The plain size setter would take points.
    pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    SetColour(cr, colour);
    // The measured size places the text: 60 pixels of text in a box 100 wide starts 20 in. No
    // width is set on the layout, so a label wider than its box is neither wrapped nor cut, and
    // when centred it sticks out equally on both sides.
    cairo_move_to(cr, centred ? x + (w - width) / 2 : x, y + (h - height) / 2);
    pango_cairo_show_layout(cr, layout);
    // The layout holds its own copy of the font description, so both are released here separately.
    pango_font_description_free(font);
    g_object_unref(layout);
}

// Fills with the current path plus the rectangle, so the path has to be empty on entry. A region
// set by cairo_clip still applies, which is how callers give the gradient rounded or circular
// edges.
void VerticalGradient(cairo_t* cr, double x, double y, double w, double h, const Colour& top, const Colour& bottom)
{
    // Both ends have the same x, so the colour changes only with the height. The coordinates are
    // those of the picture, not of the rectangle, hence y and y + h.
    cairo_pattern_t* pattern = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgba(pattern, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(pattern, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    // The context holds its own reference to the source pattern. This gives up only the one taken
    // at creation.
    cairo_pattern_destroy(pattern);
}

// A panel: dark gradient, a gold border and an optional title strip.
void Panel(cairo_t* cr, int w, int h, const std::string& title, int titleHeight)
{
    VerticalGradient(cr, 0, 0, w, h, Rgb(0x4A3C30), _DARK);
    // A height of 0 leaves the strip and the title out, as csbg.png does.
    if (titleHeight > 0) {
        VerticalGradient(cr, 0, 0, w, titleHeight, Rgb(0x6A5238), Rgb(0x3E3228));
        Text(cr, title, 10, 0, w - 20, titleHeight, 14, _LIGHT_GOLD, false);
    }
    SetColour(cr, _BORDER);
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, 1, 1, w - 2, h - 2);
    cairo_stroke(cr);
}

class Skin {
public:
    explicit Skin(std::string directory) : mDirectory(std::move(directory)) {}

    // Draws one picture of the size and writes it; false (reported) when it cannot be written.
    // After one failure the rest are not tried: the cause (a full disk, a folder not writable) is
    // the same for every picture.
    bool Draw(const std::string& name, int w, int h, const std::function<void(cairo_t*)>& paint)
    {
        if (mFailed)
            return false;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(surface);
        paint(cr);
        cairo_destroy(cr);
        std::string path = mDirectory + "/" + name;
        cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "vexel-skin: %s: %s\n", path.c_str(), cairo_status_to_string(status));
            mFailed = true;
            return false;
        }
        return true;
    }

    // name1.png, name2.png, name3.png: normal, hover, pressed.
    void Button(const std::string& name, int w, int h, const std::function<void(cairo_t*, int, int, int)>& paint)
    {
        // States count from 0 but file names from 1: state 2 of "close" is close3.png. Draw calls
        // the painter before it returns, so capturing by reference is sound here.
        for (int state = 0; state < 3; state++)
            Draw(name + std::to_string(state + 1) + ".png", w, h, [&](cairo_t* cr) { paint(cr, w, h, state); });
    }

    bool Failed() const { return mFailed; }

private:
    std::string mDirectory;
    bool mFailed = false;
};

// The face of a button in a state: gold turning lighter on hover, darker when pressed.
Colour Face(int state)
{
    // Any state other than 0 and 1 gets the pressed colour.
    return state == 0 ? _GOLD : state == 1 ? _LIGHT_GOLD : Rgb(0x9A7E48);
}

void ButtonBack(cairo_t* cr, int w, int h, int state, double radius)
{
    // The half-pixel inset puts the 1 pixel outline on whole pixels: a line centred on 0.5 covers
    // 0 to 1. On whole coordinates it would blur over two pixels and lose half at the edge.
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, radius);
    Colour face = Face(state);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(pattern, 0, face.r, face.g, face.b);
    // The face darkens to 70% at the bottom. A red of 0.78 at the top ends near 0.54.
    cairo_pattern_add_color_stop_rgb(pattern, 1, face.r * 0.7, face.g * 0.7, face.b * 0.7);
    cairo_set_source(cr, pattern);
    // Keeps the path, so the same outline can be stroked as the border.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(pattern);
    SetColour(cr, _BORDER);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

std::function<void(cairo_t*, int, int, int)> TextButton(const std::string& label, int pixels)
{
    // The label is captured by value because the returned function outlives this call and its
    // parameters.
    return [label, pixels](cairo_t* cr, int w, int h, int state) {
        ButtonBack(cr, w, h, state, 3);
        // The pressed label moves 1 pixel right and down, so the button seems to sink.
        Text(cr, label, state == 2 ? 1 : 0, state == 2 ? 1 : 0, w, h, pixels, _DARK);
    };
}

// A link: text only, underlined on hover.
std::function<void(cairo_t*, int, int, int)> LinkButton(const std::string& label, int pixels)
{
    return [label, pixels](cairo_t* cr, int w, int h, int state) {
        // Hover and pressed look the same for a link: both are light gold and underlined.
        Colour colour = state == 0 ? _TEXT : _LIGHT_GOLD;
        Text(cr, label, 0, 0, w, h, pixels, colour);
        if (state != 0) {
            SetColour(cr, colour);
            // The underline is the bottom pixel row, 2 pixels short at either side. For a 59 x 17
            // link it runs from x 2 to 57 at y 16.
            cairo_rectangle(cr, 2, h - 1, w - 4, 1);
            cairo_fill(cr);
        }
    };
}

// The signs DrawGlyph can draw. A new one needs its own case there, or nothing is drawn for it.
enum class Glyph { _CLOSE, _MINIMISE, _MAXIMISE, _RESTORE, _TRAY };

// Draws the sign into the square of the given size at (x, y), in the source colour the caller has
// set. Each case only builds a path, and the single stroke at the end draws it, so the path has to
// be empty on entry.
void DrawGlyph(cairo_t* cr, Glyph glyph, double x, double y, double size)
{
    // The line grows with the sign but stays at least 1.5 wide. A title-bar sign of 8.8 would get
    // 1.1 and is raised to 1.5, while the 16.2 sign of the 45 high close button gets about 2.
    cairo_set_line_width(cr, std::fmax(1.5, size / 8));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (glyph) {
    case Glyph::_CLOSE:
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + size, y + size);
        cairo_move_to(cr, x + size, y);
        cairo_line_to(cr, x, y + size);
        break;
    case Glyph::_MINIMISE:
        cairo_move_to(cr, x, y + size * 0.8);
        cairo_line_to(cr, x + size, y + size * 0.8);
        break;
    case Glyph::_MAXIMISE:
        cairo_rectangle(cr, x, y, size, size);
        break;
    // The front window is the square at the lower left, 70% of the size. The open line after it
    // traces only the visible edges of the window behind, starting on the front square's top edge
    // and ending on its right edge.
    case Glyph::_RESTORE:
        cairo_rectangle(cr, x, y + size * 0.3, size * 0.7, size * 0.7);
        cairo_move_to(cr, x + size * 0.3, y + size * 0.3);
        cairo_line_to(cr, x + size * 0.3, y);
        cairo_line_to(cr, x + size, y);
        cairo_line_to(cr, x + size, y + size * 0.7);
        cairo_line_to(cr, x + size * 0.7, y + size * 0.7);
        break;
    // An arrow pointing down at a base line.
    case Glyph::_TRAY:
        cairo_move_to(cr, x + size / 2, y);
        cairo_line_to(cr, x + size / 2, y + size * 0.7);
        cairo_move_to(cr, x + size * 0.2, y + size * 0.45);
        cairo_line_to(cr, x + size / 2, y + size * 0.75);
        cairo_line_to(cr, x + size * 0.8, y + size * 0.45);
        cairo_move_to(cr, x, y + size);
        cairo_line_to(cr, x + size, y + size);
        break;
    }
    cairo_stroke(cr);
}

// A round or square glyph button; the title-bar buttons light up only on hover.
std::function<void(cairo_t*, int, int, int)> GlyphButton(Glyph glyph, bool round)
{
    return [glyph, round](cairo_t* cr, int w, int h, int state) {
        // The sign takes 36% or 40% of the shorter side, so it fits buttons that are not square.
        // In a 27 x 22 title-bar button it is 8.8 wide, placed at (9.1, 6.6).
        double size = std::fmin(w, h) * (round ? 0.36 : 0.4);
        if (round) {
            // The radius stops 1 pixel short of the edge, which leaves room for the outer half,
            // 0.75, of the 1.5 wide ring stroked below.
            cairo_arc(cr, w / 2.0, h / 2.0, std::fmin(w, h) / 2.0 - 1, 0, 2 * M_PI);
            SetColour(cr, state == 0 ? Rgb(0x000000, 0.45) : state == 1 ? Rgb(0xB03020, 0.85) : Rgb(0x801810, 0.9));
            cairo_fill_preserve(cr);
            SetColour(cr, _GOLD);
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
        } else if (state != 0) {
            // In the normal state a square button gets no back at all, so the title bar shows
            // through around the sign.
            RoundedRect(cr, 0, 0, w, h, 3);
            // The close button lights up red, the others with a white veil that is weaker when
            // pressed than on hover.
            SetColour(cr, glyph == Glyph::_CLOSE ? Rgb(0xB03020, state == 1 ? 0.9 : 1) : Rgb(0xFFFFFF, state == 1 ? 0.2 : 0.1));
            cairo_fill(cr);
        }
        SetColour(cr, state == 2 ? _GOLD : _LIGHT_GOLD);
        DrawGlyph(cr, glyph, (w - size) / 2, (h - size) / 2, size);
    };
}

// A 16 x 16 menu icon drawn by paint in gold, lighter on hover.
std::function<void(cairo_t*, int, int, int)> MenuIcon(const std::function<void(cairo_t*)>& paint)
{
    // Colour and line width are set before paint runs, so an icon only builds its path and fills
    // or strokes it. The size is ignored because the icons use fixed coordinates in a 16 x 16
    // square. The pressed state has the same gold as the normal one.
    return [paint](cairo_t* cr, int, int, int state) {
        SetColour(cr, state == 1 ? _LIGHT_GOLD : _GOLD);
        cairo_set_line_width(cr, 1.5);
        paint(cr);
    };
}

// A gold disc with a dark V in the square from (0, 0) to (size, size). Callers move the origin to
// place it. The source colour, line width and line join stay changed afterwards.
void Logo(cairo_t* cr, double size)
{
    // The round clip would also cut later drawing, so it is kept between save and restore. The
    // path is not part of the saved state, hence the explicit new path.
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_arc(cr, size / 2, size / 2, size / 2 - size / 16, 0, 2 * M_PI);
    cairo_clip(cr);
    VerticalGradient(cr, 0, 0, size, size, _LIGHT_GOLD, Rgb(0x8A6A30));
    cairo_restore(cr);
    SetColour(cr, _DARK);
    cairo_set_line_width(cr, size / 9);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The V is given as fractions of the size. At 32 it goes from (8.96, 9.6) down to (16, 23.68)
    // and up to (23.04, 9.6).
    cairo_move_to(cr, size * 0.28, size * 0.3);
    cairo_line_to(cr, size * 0.5, size * 0.74);
    cairo_line_to(cr, size * 0.72, size * 0.3);
    cairo_stroke(cr);
}

void DrawBackgrounds(Skin& skin)
{
    skin.Draw("bg.png", 1242, 782, [](cairo_t* cr) {
        // The window sits inside a margin; its minimise and close buttons (36 x 36 at (1104, 116) and
        // (1148, 116)) lie in its top-right corner, right of the login page.
        const double left = 60, top = 110, right = 1190, bottom = 740;
        VerticalGradient(cr, left, top, right - left, bottom - top, Rgb(0x5A4634), _DARK);
        cairo_save(cr);
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_clip(cr);
        for (int ring = 0; ring < 6; ring++) {
            cairo_arc(cr, 240, 420, 60 + ring * 34, 0, 2 * M_PI);
            SetColour(cr, Rgb(0xC6AA66, 0.10 - ring * 0.012));
            cairo_set_line_width(cr, 14);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
        cairo_save(cr);
        cairo_translate(cr, 160, 340);
        Logo(cr, 160);
        cairo_restore(cr);
        Text(cr, "Vexel Demo", left, 560, 360, 40, 30, _LIGHT_GOLD);
        Text(cr, Say("演示游戏"), left, 600, 360, 30, 18, _GOLD);
        // Where the login page goes.
        RoundedRect(cr, 435, 134, 671, 580, 6);
        SetColour(cr, Rgb(0x000000, 0.35));
        cairo_fill(cr);
        SetColour(cr, _BORDER);
        cairo_set_line_width(cr, 3);
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_stroke(cr);
        Text(cr, Say("Vexel Demo 启动器"), left + 20, top + 8, 400, 24, 16, _LIGHT_GOLD, false);
    });
    skin.Draw("csbg.png", 299, 66, [](cairo_t* cr) {
        Panel(cr, 299, 66, "", 0);
        Text(cr, Say("当前服务器:"), 14, 10, 115, 20, 14, _GOLD, false);
        Text(cr, Say("选择服务器:"), 14, 33, 90, 21, 14, _GOLD, false);
    });
    skin.Draw("setboss_bg.png", 349, 164, [](cairo_t* cr) {
        Panel(cr, 349, 164, Say("老板键设置"), 26);
        Text(cr, Say("快捷键:"), 60, 68, 70, 20, 14, _GOLD, false);
        Text(cr, Say("启用老板键"), 72, 110, 120, 20, 14, _GOLD, false);
        Text(cr, Say("按下快捷键即可隐藏全部窗口"), 20, 36, 309, 24, 12, Rgb(0xD0C0A0), false);
    });
    skin.Draw("plugin1_bg.png", 356, 238, [](cairo_t* cr) {
        Panel(cr, 356, 238, Say("安装游戏插件"), 33);
        Text(cr, Say("进入游戏需要安装游戏插件"), 0, 90, 356, 30, 16, _LIGHT_GOLD);
        Text(cr, Say("点击此处开始安装"), 0, 140, 356, 30, 14, _TEXT);
    });
    skin.Draw("plugin2_bg.png", 356, 238, [](cairo_t* cr) {
        Panel(cr, 356, 238, Say("游戏插件"), 33);
        Text(cr, Say("游戏插件安装完成"), 0, 90, 356, 30, 16, _LIGHT_GOLD);
        Text(cr, Say("点击此处进入游戏"), 0, 140, 356, 30, 14, _TEXT);
    });
    skin.Draw("copybg.png", 325, 149, [](cairo_t* cr) {
        Panel(cr, 325, 149, Say("正在更新"), 33);
        Text(cr, Say("正在复制文件, 请稍候..."), 19, 60, 288, 30, 14, _LIGHT_GOLD, false);
    });
    skin.Draw("copypg1.png", 288, 14, [](cairo_t* cr) {
        RoundedRect(cr, 0, 0, 288, 14, 4);
        cairo_clip(cr);
        VerticalGradient(cr, 0, 0, 288, 14, _LIGHT_GOLD, Rgb(0x9A7030));
    });
    skin.Draw("copypg2.png", 288, 14, [](cairo_t* cr) {
        RoundedRect(cr, 0, 0, 288, 14, 4);
        cairo_clip(cr);
        VerticalGradient(cr, 0, 0, 288, 14, Rgb(0x151210), Rgb(0x302820));
    });
    skin.Draw("im_bg.png", 440, 30, [](cairo_t* cr) { VerticalGradient(cr, 0, 0, 440, 30, Rgb(0x4A3C30), _DARK); });
    skin.Draw("blur.png", 12, 20, [](cairo_t* cr) {
        RoundedRect(cr, 0, 0, 12, 20, 4);
        SetColour(cr, Rgb(0x000000, 0.35));
        cairo_fill(cr);
    });
}

void DrawTitleBar(Skin& skin)
{
    // The painters below write out 48 themselves, so a new height has to be changed there too. The
    // three pieces use the same gradient so that they join without a visible seam.
    const int height = 48;
    skin.Draw("bg_top_l.png", 240, height, [](cairo_t* cr) {
        VerticalGradient(cr, 0, 0, 240, 48, Rgb(0x5A4634), Rgb(0x2E2620));
        Text(cr, "Vexel Demo", 44, 2, 100, 20, 14, _LIGHT_GOLD, false);
    });
    skin.Draw("bg_top_m.png", 8, height,
              [](cairo_t* cr) { VerticalGradient(cr, 0, 0, 8, 48, Rgb(0x5A4634), Rgb(0x2E2620)); });
    skin.Draw("bg_top_r.png", 240, height, [](cairo_t* cr) {
        VerticalGradient(cr, 0, 0, 240, 48, Rgb(0x5A4634), Rgb(0x2E2620));
        SetColour(cr, _BORDER);
        cairo_rectangle(cr, 0, 47, 240, 1);
        cairo_fill(cr);
    });
    skin.Draw("logo.png", 32, 32, [](cairo_t* cr) { Logo(cr, 32); });
    skin.Draw("appicon.png", 128, 128, [](cairo_t* cr) {
        RoundedRect(cr, 4, 4, 120, 120, 24);
        SetColour(cr, _DARK);
        cairo_fill(cr);
        // The logo is 96 wide, so an offset of 16 centres it in 128. The shift needs no undoing
        // because the context ends with this picture.
        cairo_translate(cr, 16, 16);
        Logo(cr, 96);
    });
    skin.Button("tb_tray", 27, 22, GlyphButton(Glyph::_TRAY, false));
    skin.Button("tb_min", 27, 22, GlyphButton(Glyph::_MINIMISE, false));
    skin.Button("tb_max", 27, 22, GlyphButton(Glyph::_MAXIMISE, false));
    skin.Button("tb_restore", 27, 22, GlyphButton(Glyph::_RESTORE, false));
    skin.Button("tb_close", 27, 22, GlyphButton(Glyph::_CLOSE, false));

    skin.Button("m_user", 16, 16, MenuIcon([](cairo_t* cr) {
        cairo_arc(cr, 8, 5, 3.5, 0, 2 * M_PI);
        cairo_fill(cr);
        // With y pointing down, the angles from pi to 2 pi are the upper half of the circle, which
        // makes the shoulders below the head.
        cairo_arc(cr, 8, 16, 7, M_PI, 2 * M_PI);
        cairo_fill(cr);
    }));
    skin.Button("m_server", 16, 16, MenuIcon([](cairo_t* cr) {
        // The bars start at y 2, 6.5 and 11 and are 3.5 high, leaving gaps of 1.
        for (int row = 0; row < 3; row++)
            cairo_rectangle(cr, 2, 2 + row * 4.5, 12, 3.5);
        cairo_fill(cr);
    }));
    skin.Button("m_im", 16, 16, MenuIcon([](cairo_t* cr) {
        RoundedRect(cr, 1, 2, 14, 9, 3);
        // The tail is a second, open sub-path. Filling closes it, so no closing line is needed.
        cairo_move_to(cr, 4, 11);
        cairo_line_to(cr, 4, 15);
        cairo_line_to(cr, 8, 11);
        cairo_fill(cr);
    }));
    skin.Button("m_refresh", 16, 16, MenuIcon([](cairo_t* cr) {
        // The arc leaves a gap of 0.7 radians at the right, and the triangle after it is the arrow
        // head at its upper end.
        cairo_arc(cr, 8, 8, 5.5, 0.4, 2 * M_PI - 0.3);
        cairo_stroke(cr);
        cairo_move_to(cr, 15, 2);
        cairo_line_to(cr, 14.5, 7);
        cairo_line_to(cr, 10, 5.5);
        cairo_fill(cr);
    }));
    skin.Button("m_web", 16, 16, MenuIcon([](cairo_t* cr) {
        cairo_arc(cr, 8, 8, 6.5, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_save(cr);
        // Squeezing x to 0.45 turns the circle into a meridian. The centre is divided by the same
        // factor so that it lands on x 8 again, with a half width of about 2.9. The restore comes
        // before the stroke, otherwise the pen would be squeezed too.
        cairo_scale(cr, 0.45, 1);
        cairo_arc(cr, 8 / 0.45, 8, 6.5, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_stroke(cr);
        cairo_move_to(cr, 1.5, 8);
        cairo_line_to(cr, 14.5, 8);
        cairo_stroke(cr);
    }));
    skin.Button("m_bbs", 16, 16, MenuIcon([](cairo_t* cr) {
        RoundedRect(cr, 1, 1, 10, 8, 2);
        cairo_fill(cr);
        RoundedRect(cr, 6, 6, 9, 7, 2);
        cairo_stroke(cr);
    }));
    skin.Button("m_boss", 16, 16, MenuIcon([](cairo_t* cr) {
        RoundedRect(cr, 1, 4, 14, 9, 2);
        cairo_stroke(cr);
        // Three keys at x 3.5, 7 and 10.5, then a space bar, all filled at once. The case is
        // stroked first because a stroke empties the path.
        for (int key = 0; key < 3; key++)
            cairo_rectangle(cr, 3.5 + key * 3.5, 7, 2, 2);
        cairo_rectangle(cr, 5, 10, 6, 1.5);
        cairo_fill(cr);
    }));
}

void DrawButtons(Skin& skin)
{
    skin.Button("close", 36, 36, GlyphButton(Glyph::_CLOSE, true));
    skin.Button("min", 36, 36, GlyphButton(Glyph::_MINIMISE, true));
    skin.Button("clean", 59, 17, LinkButton(Say("清除缓存"), 12));
    skin.Button("cs", 55, 19, TextButton(Say("切换"), 12));
    skin.Button("logoff", 32, 12, LinkButton(Say("注销"), 11));
    skin.Button("ok", 70, 21, TextButton(Say("确定"), 13));
    skin.Button("sclose", 19, 19, GlyphButton(Glyph::_CLOSE, true));
    skin.Button("pclose", 23, 23, GlyphButton(Glyph::_CLOSE, true));
    skin.Draw("im_close.png", 16, 16, [](cairo_t* cr) { GlyphButton(Glyph::_CLOSE, false)(cr, 16, 16, 0); });
    skin.Draw("im_closehover.png", 16, 16, [](cairo_t* cr) { GlyphButton(Glyph::_CLOSE, false)(cr, 16, 16, 1); });
}

} // namespace

int main(int argc, char** argv)
{
    const char* usage = "usage: vexel-skin [--lang en|zh] OUT_DIR\n"
                        "  draws the default launcher's skin images into OUT_DIR (made when missing), their\n"
                        "  labels in Chinese (zh, the default) or English (en)\n";
    std::string directory;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (word == "--lang" && i + 1 < argc && (std::strcmp(argv[i + 1], "en") == 0 || std::strcmp(argv[i + 1], "zh") == 0)) {
            sEnglish = std::strcmp(argv[++i], "en") == 0;
        } else if (word[0] != '-' && directory.empty()) {
            directory = word;
        } else {
            std::fprintf(stderr, "vexel-skin: unexpected '%s'\n%s", word.c_str(), usage);
            return 2;
        }
    }
    if (directory.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::error_code code;
    std::filesystem::create_directories(directory, code);
    if (code || !std::filesystem::is_directory(directory)) {
        std::fprintf(stderr, "vexel-skin: %s: %s\n", directory.c_str(), code ? code.message().c_str() : "not a directory");
        return 1;
    }
    Skin skin(directory);
    DrawBackgrounds(skin);
    DrawTitleBar(skin);
    DrawButtons(skin);
    return skin.Failed() ? 1 : 0;
}
