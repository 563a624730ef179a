#include "ui/paint/image_loader.h"

#include "common/log.h"
#include "platform/module_resource.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstring>

namespace Vexel {

namespace {

bool FitsLimits(std::size_t width, std::size_t height, std::size_t frames)
{
    return width <= std::size_t(_MAX_IMAGE_SIDE) && height <= std::size_t(_MAX_IMAGE_SIDE) &&
           width * height * 4 * frames <= _MAX_IMAGE_BYTES;
}

// The loader announces the size before it allocates the picture; a size of 0 makes it stop there.
void RefuseLargePictures(GdkPixbufLoader* loader, int width, int height, gpointer tooLarge)
{
    if (!FitsLimits(std::size_t(width), std::size_t(height), 1)) {
        *static_cast<bool*>(tooLarge) = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

// The loader shows a PNG cut short as far as it goes; such a file is damaged: its chunks must run
// whole up to the end chunk.
bool IsCutPng(const _byte* bytes, _dword size)
{
    static constexpr _byte _SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(bytes, _SIGNATURE, 8) != 0)
        return false;
    for (std::uint64_t at = 8; at + 12 <= size;) {
        const _byte* chunk = bytes + at;
        _dword length = (_dword(chunk[0]) << 24) | (_dword(chunk[1]) << 16) | (_dword(chunk[2]) << 8) | chunk[3];
        if (std::memcmp(chunk + 4, "IEND", 4) == 0)
            return false;
        at += std::uint64_t(length) + 12;
    }
    return true;
}

// The decoded animation (a still picture is one too); null when the bytes are no picture.
GdkPixbufAnimation* Decode(const void* data, _dword size, bool& tooLarge)
{
    tooLarge = false;
    if (data == _null || size == 0 || IsCutPng(static_cast<const _byte*>(data), size))
        return _null;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    g_signal_connect(loader, "size-prepared", G_CALLBACK(RefuseLargePictures), &tooLarge);
    bool written = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data), size, _null) != FALSE;
    // Closing is needed even after a failed write: it frees what the loader holds.
    bool closed = gdk_pixbuf_loader_close(loader, _null) != FALSE;
    GdkPixbufAnimation* animation = _null;
    if (written && closed && !tooLarge) {
        animation = gdk_pixbuf_loader_get_animation(loader);
        if (animation != _null)
            g_object_ref(animation);
    }
    g_object_unref(loader);
    return animation;
}

// Premultiplies the loader's straight RGB(A) bytes into our ARGB layout.
ImagePtr Convert(GdkPixbuf* pixbuf)
{
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || width <= 0 || height <= 0 ||
        !FitsLimits(std::size_t(width), std::size_t(height), 1))
        return _null;
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* rows = gdk_pixbuf_read_pixels(pixbuf);
    auto image = std::make_shared<Image>(width, height);
    _dword* out = image->Pixels();
    // The rounding cairo uses, so pictures match what it would make of them.
    auto multiply = [](_dword colour, _dword a) {
        _dword t = colour * a + 0x80;
        return ((t >> 8) + t) >> 8;
    };
    for (int y = 0; y < height; y++) {
        const guchar* in = rows + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; x++, in += channels) {
            _dword a = alpha ? in[3] : 0xFF;
            *out++ = (a << 24) | (multiply(in[0], a) << 16) | (multiply(in[1], a) << 8) | multiply(in[2], a);
        }
    }
    return image;
}

Array<AnimationFrame> Frames(GdkPixbufAnimation* animation)
{
    Array<AnimationFrame> frames;
    std::size_t width = std::size_t(gdk_pixbuf_animation_get_width(animation));
    std::size_t height = std::size_t(gdk_pixbuf_animation_get_height(animation));
    if (gdk_pixbuf_animation_is_static_image(animation)) {
        ImagePtr image = Convert(gdk_pixbuf_animation_get_static_image(animation));
        if (image != _null)
            frames.Append(AnimationFrame{image, 0});
        return frames;
    }
    // The iterator runs on a clock of our own, one frame's delay at a time, until the last frame.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal clock{0, 0};
    GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(animation, &clock);
    for (;;) {
        if (!FitsLimits(width, height, frames.Length() + 1)) {
            frames.Clear();
            break;
        }
        int delay = gdk_pixbuf_animation_iter_get_delay_time(iter);
        ImagePtr image = Convert(gdk_pixbuf_animation_iter_get_pixbuf(iter));
        if (image == _null) {
            frames.Clear();
            break;
        }
        frames.Append(AnimationFrame{image, delay < 0 ? 0 : delay});
        if (delay < 0 || gdk_pixbuf_animation_iter_on_currently_loading_frame(iter))
            break;
        g_time_val_add(&clock, glong(delay > 0 ? delay : 1) * 1000);
        gdk_pixbuf_animation_iter_advance(iter, &clock);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(iter);
    return frames;
}

static_assert(_MAX_IMAGE_SIDE == 8192 && _MAX_IMAGE_BYTES == 256u << 20, "the refusal line names the limits");

// The first frame of an animation is what a still picture of it shows.
ImagePtr Still(GdkPixbufAnimation* animation)
{
    if (gdk_pixbuf_animation_is_static_image(animation))
        return Convert(gdk_pixbuf_animation_get_static_image(animation));
    Array<AnimationFrame> frames = Frames(animation);
    return frames.Length() > 0 ? frames[0].mImage : _null;
}

// Decodes with `take`; a resource that gives nothing is logged with its name and why.
template <typename Result, typename Take>
Result LoadResource(StringPtr name, Take take)
{
    ByteBuffer bytes;
    if (name.IsEmpty() || !LoadModuleResource(_null, name, bytes))
        return Result();
    bool tooLarge = false;
    GdkPixbufAnimation* animation = Decode(bytes.Data(), bytes.Size(), tooLarge);
    Result result = animation != _null ? take(animation) : Result();
    if (animation != _null)
        g_object_unref(animation);
    if (tooLarge || animation == _null)
        TraceLog(tooLarge ? u"[MC] Image resource %ls is larger than 8192 x 8192 pixels or 256 MiB decoded"
                          : u"[MC] Image resource %ls is not a picture",
                 name.Text());
    return result;
}

template <typename Result, typename Take>
Result DecodeBytes(const void* data, _dword size, Take take)
{
    bool tooLarge = false;
    GdkPixbufAnimation* animation = Decode(data, size, tooLarge);
    if (animation == _null)
        return Result();
    Result result = take(animation);
    g_object_unref(animation);
    return result;
}

} // namespace

ImagePtr DecodeImage(const void* data, _dword size)
{
    return DecodeBytes<ImagePtr>(data, size, Still);
}

Array<AnimationFrame> DecodeAnimation(const void* data, _dword size)
{
    return DecodeBytes<Array<AnimationFrame>>(data, size, Frames);
}

ImagePtr LoadResourceImage(StringPtr name)
{
    return LoadResource<ImagePtr>(name, Still);
}

Array<AnimationFrame> LoadResourceAnimation(StringPtr name)
{
    return LoadResource<Array<AnimationFrame>>(name, Frames);
}

} // namespace Vexel
