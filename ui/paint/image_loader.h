// Pictures from bytes: PNG (with or without alpha), GIF, JPEG and the other formats gdk-pixbuf
// reads, and the program's skin images, which are such files among its own resources.
#pragma once

#include "common/array.h"
#include "common/byte_buffer.h"
#include "common/string.h"
#include "ui/window_system/image.h"

namespace Vexel {

// The program's icon among its resources.
inline constexpr const char16_t* _PROGRAM_ICON = u"appicon.png";

// Pictures larger than these are refused before they are decoded: a small file can describe a
// picture of gigabytes. The second bounds all frames of an animation together.
inline constexpr int _MAX_IMAGE_SIDE = 8192;
inline constexpr std::size_t _MAX_IMAGE_BYTES = std::size_t(256) << 20;

// One frame of an animation and how long it stays, in milliseconds.
struct AnimationFrame {
    ImagePtr mImage;
    int mDelay = 0;
};

// Null when the bytes are not a picture, or one beyond the limits above.
ImagePtr DecodeImage(const void* data, _dword size);
// Every frame of an animated picture (a GIF), each the full picture as it shows at that moment;
// a still picture gives one frame. Empty when the bytes are not a picture or the frames together
// go beyond the limits.
Array<AnimationFrame> DecodeAnimation(const void* data, _dword size);
// The resource of that name (case ignored) decoded; null for an empty name, a missing resource or
// one that is not a picture or too large (the last two are logged with the name).
ImagePtr LoadResourceImage(StringPtr name);
// The frames of an animated resource, as DecodeAnimation; empty (and logged) as LoadResourceImage.
Array<AnimationFrame> LoadResourceAnimation(StringPtr name);

} // namespace Vexel
