// The loading screen drawn while the game shows nothing: a dark background, the loading animation
// (the frames of the "IDR_LOADING" GIF, decoded by the ui image loader) with its top-left corner at
// the middle of the window, the download percentage over it and, once the download is over without
// a game or the loader was revoked, the error text under it. Drawn with cairo and pango into an
// off-screen image that is copied to the window in one block.
#include "common/string_formatter.h"
#include "launcher/loader/loader_host.h"
#include "platform/native_path.h"
#include "ui/paint/image_loader.h"
#include "ui/paint/painter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>

namespace Vexel {

namespace {

constexpr const char16_t* _ANIMATION_RESOURCE = u"IDR_LOADING";
constexpr _dword _FRAME_COUNT = 24;
constexpr _dword _FRAME_MILLISECONDS = 83;
constexpr double _BACKGROUND = 0x11 / 255.0;
constexpr int _SMALL_FONT_PIXELS = 10;
constexpr int _LARGE_FONT_PIXELS = 13;
constexpr int _ERROR_WIDTH = 400;
constexpr int _ERROR_HEIGHT = 60;

PangoFontDescription* MakeFont(int pixels)
{
    // Pango falls back along the family list when Arial is missing.
    PangoFontDescription* font = pango_font_description_from_string("Arial, sans-serif");
    pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
    return font;
}

// Text centred in a rectangle, in white.
void DrawCentred(cairo_t* cr, const char* text, PangoFontDescription* font, int x, int y, int width, int height, bool wrap)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text, -1);
    if (wrap) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    }
    int textWidth = 0, textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, x + (width - (wrap ? width : textWidth)) / 2.0, y + (height - textHeight) / 2.0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

} // namespace

struct LoadingScreen {
    // The animation's pictures; at most _FRAME_COUNT of them are shown, one per step.
    Array<AnimationFrame> mFrames;
    PangoFontDescription* mSmallFont = MakeFont(_SMALL_FONT_PIXELS);
    PangoFontDescription* mLargeFont = MakeFont(_LARGE_FONT_PIXELS);

    ~LoadingScreen()
    {
        pango_font_description_free(mSmallFont);
        pango_font_description_free(mLargeFont);
    }
};

void LoadingScreenRelease::operator()(LoadingScreen* screen) const
{
    delete screen;
}

void LoaderHost::OpenLoadingScreen()
{
    if (mScreen != _null)
        return;
    mScreen.reset(new LoadingScreen());
    mScreen->mFrames = LoadResourceAnimation(_ANIMATION_RESOURCE);
}

void LoaderHost::ReleaseScreen()
{
    mScreen.reset();
}

void LoaderHost::DrawLoadingScreen(_dword elapsed)
{
    mAnimTime += elapsed;
    if (mAnimTime > _FRAME_MILLISECONDS) {
        mAnimTime = 0;
        mAnimFrame = (mAnimFrame + 1) % _FRAME_COUNT;
    }
    bool showError = (mModule == _null && mProgress.load() == 1.0f) || mBlocked || mDownloadFailed;
    char percent[32];
    std::snprintf(percent, sizeof percent, "%3.0f%%", double(mProgress.load()) * 100.0);
    String shown = StringFormatter::Format(u"%u|%hs|%ls", mAnimFrame, percent, showError ? mErrorText.Text() : u"");
    // Repaint only when the picture changes.
    if (shown.Compare(mShownText) != 0 && mWindows->IsWindow(mHostWindow)) {
        mShownText = shown;
        mWindows->Invalidate(mHostWindow);
    }
}

void LoaderHost::ShowLoadingScreen()
{
    mWindows->PaintNative(mHostWindow, [this](void* cr, int width, int height) { PaintLoadingScreen(cr, width, height); });
}

void LoaderHost::PaintLoadingScreen(void* cairoContext, int width, int height)
{
    auto* target = static_cast<cairo_t*>(cairoContext);
    if (target == _null || width <= 0 || height <= 0)
        return;
    // Made for the target's display, as the windows' frames are: on X the server reads it directly,
    // and cairo keeps no copy of it behind once it is flushed.
    cairo_surface_t* image = cairo_surface_create_similar_image(cairo_get_target(target), CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgb(cr, _BACKGROUND, _BACKGROUND, _BACKGROUND);
    cairo_paint(cr);

    int x = (width - 2) / 2, y = (height - 2) / 2, w = 0, h = 0;
    if (mScreen != _null && mScreen->mFrames.Length() != 0) {
        const Image* frame = mScreen->mFrames[mAnimFrame % mScreen->mFrames.Length()].mImage.get();
        w = ImageWidth(frame);
        h = ImageHeight(frame);
        DrawImage(cr, frame, x, y);
    }
    PangoFontDescription* small = mScreen != _null ? mScreen->mSmallFont : _null;
    PangoFontDescription* large = mScreen != _null ? mScreen->mLargeFont : _null;
    char percent[32];
    std::snprintf(percent, sizeof percent, "%3.0f%%", double(mProgress.load()) * 100.0);
    // A download that keeps failing says why instead of showing how far it got.
    if (small != _null && !mDownloadFailed)
        DrawCentred(cr, percent, small, x, y, w, h, false);
    bool showError = (mModule == _null && mProgress.load() == 1.0f) || mBlocked || mDownloadFailed;
    if (showError && large != _null && !mErrorText.IsEmpty())
        DrawCentred(cr, NarrowText(mErrorText).c_str(), large, x + w / 2 - _ERROR_WIDTH / 2, y + h, _ERROR_WIDTH,
                    _ERROR_HEIGHT, true);
    cairo_destroy(cr);

    cairo_save(target);
    cairo_set_source_surface(target, image, 0, 0);
    cairo_set_operator(target, CAIRO_OPERATOR_SOURCE);
    cairo_paint(target);
    cairo_restore(target);
    cairo_surface_flush(image);
    cairo_surface_destroy(image);
}

} // namespace Vexel
