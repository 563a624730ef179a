/*
 * Turns PNG bytes, passed in directly or found by name among the module's resources, into a shared
 * Image. Cairo pulls the bytes through a read callback, and the surface it decodes is painted into
 * the pixel buffer of a new Image, so callers get one pixel layout whatever the file held. A
 * failure on the way gives a null pointer.
 */
#include "ui/image_loader.h"

#include "common/log.h"
#include "platform/module_resource.h"

#include <cairo.h>

#include <cstring>

namespace Vexel {

namespace {

struct PngSource {
    const _byte* mData;
    _dword mLeft;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* source = static_cast<PngSource*>(closure);
    // A request is met in full or fails: with 3 bytes left, asking for 8 copies nothing and
    // reports an error, so a truncated file cannot read past the buffer.
    if (length > source->mLeft)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, source->mData, length);
    source->mData += length;
    source->mLeft -= length;
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

ImagePtr DecodeImage(const void* data, _dword size)
{
    if (data == _null || size == 0)
        return _null;
    PngSource source{static_cast<const _byte*>(data), size};
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(ReadPng, &source);
    ImagePtr image;
    // Cairo reports a failed decode through the surface's status, not by a null pointer, so
    // decoded is destroyed on both paths.
    if (cairo_surface_status(decoded) == CAIRO_STATUS_SUCCESS) {
        auto result = std::make_shared<Image>(cairo_image_surface_get_width(decoded),
                                              cairo_image_surface_get_height(decoded));
        // Paint onto our own layout, whatever format the decoder chose (grey, RGB, ARGB).
        cairo_surface_t* target = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(result->Pixels()), CAIRO_FORMAT_ARGB32, result->Width(),
            result->Height(), result->Stride());
        cairo_t* context = cairo_create(target);
        cairo_set_source_surface(context, decoded, 0, 0);
        // SOURCE copies colour and alpha as they are, where the default operator would blend them
        // with what the buffer already held.
        cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
        cairo_paint(context);
        bool painted = cairo_status(context) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(context);
        // Finishing completes the drawing and ends cairo's use of the pixels, which belong to
        // result and outlive the surface.
        cairo_surface_finish(target);
        cairo_surface_destroy(target);
        if (painted && result->Width() > 0)
            image = result;
    }
    cairo_surface_destroy(decoded);
    return image;
}

ImagePtr LoadResourceImage(StringPtr name)
{
    ByteBuffer bytes;
    if (name.IsEmpty() || !LoadModuleResource(_null, name, bytes))
        return _null;
    ImagePtr image = DecodeImage(bytes.Data(), bytes.Size());
    if (image == _null)
        TraceLog(u"[MC] Image resource %ls is not a picture", name.Text());
    return image;
}

} // namespace Vexel
