#include "ui/paint/painter.h"

#include "common/log.h"
#include "platform/native_path.h"

namespace Vexel {

namespace {

// A surface over the picture's own pixels: nothing is copied. Cairo only reads through it.
cairo_surface_t* SurfaceOf(const Image& image)
{
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<_dword*>(image.Pixels())), CAIRO_FORMAT_ARGB32, image.Width(),
        image.Height(), image.Stride());
}

} // namespace

void SetColour(cairo_t* context, _dword rgb)
{
    cairo_set_source_rgb(context, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void FillRect(cairo_t* context, const WindowRect& rect, _dword rgb)
{
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    SetColour(context, rgb);
    cairo_rectangle(context, rect.mLeft, rect.mTop, rect.Width(), rect.Height());
    cairo_fill(context);
}

void DrawImage(cairo_t* context, const Image* image, int x, int y, int width, int height)
{
    if (image == _null || image->Width() == 0 || width <= 0 || height <= 0)
        return;
    if (width == image->Width() && height == image->Height()) {
        DrawImagePart(context, image, x, y, 0, 0, width, height);
        return;
    }
    cairo_surface_t* surface = SurfaceOf(*image);
    cairo_save(context);
    cairo_rectangle(context, x, y, width, height);
    cairo_clip(context);
    cairo_translate(context, x, y);
    cairo_scale(context, double(width) / image->Width(), double(height) / image->Height());
    cairo_set_source_surface(context, surface, 0, 0);
    // Padding repeats the edge pixels, so a stretched picture keeps hard edges.
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    cairo_paint(context);
    cairo_restore(context);
    cairo_surface_destroy(surface);
}

void DrawImage(cairo_t* context, const Image* image, int x, int y)
{
    if (image != _null)
        DrawImagePart(context, image, x, y, 0, 0, image->Width(), image->Height());
}

void DrawImagePart(cairo_t* context, const Image* image, int x, int y, int sourceX, int sourceY, int width,
                   int height)
{
    if (image == _null || image->Width() == 0)
        return;
    // Only the part that lies inside the picture.
    if (sourceX < 0) {
        x -= sourceX;
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0) {
        y -= sourceY;
        height += sourceY;
        sourceY = 0;
    }
    if (width > image->Width() - sourceX)
        width = image->Width() - sourceX;
    if (height > image->Height() - sourceY)
        height = image->Height() - sourceY;
    if (width <= 0 || height <= 0)
        return;
    cairo_surface_t* surface = SurfaceOf(*image);
    cairo_set_source_surface(context, surface, x - sourceX, y - sourceY);
    cairo_rectangle(context, x, y, width, height);
    cairo_fill(context);
    cairo_surface_destroy(surface);
}

Canvas::Canvas(int width, int height) : mImage(std::make_shared<Image>(width, height))
{
    mSurface = SurfaceOf(*mImage);
    mContext = cairo_create(mSurface);
}

Canvas::~Canvas()
{
    cairo_destroy(mContext);
    cairo_surface_destroy(mSurface);
}

ImagePtr Canvas::Picture()
{
    cairo_surface_flush(mSurface);
    return mImage;
}

bool WritePng(const Image& image, StringPtr path)
{
    cairo_surface_t* surface = SurfaceOf(image);
    cairo_status_t status = image.Width() > 0 ? cairo_surface_write_to_png(surface, NativePath(path).c_str())
                                              : CAIRO_STATUS_INVALID_SIZE;
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        TraceLog(u"[MC] Cannot write the picture %ls: %hs", path.Text(), cairo_status_to_string(status));
        return false;
    }
    return true;
}

} // namespace Vexel
