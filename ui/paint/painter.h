// The drawing operations of the skinned windows on a cairo context: pictures stretched or
// unscaled, parts of pictures, solid fills, and the off-screen canvas a window is composed on.
// A null picture draws nothing; the same calls draw on screen and off screen.
#pragma once

#include "ui/window_system/image.h"
#include "ui/window_system/window_system.h"

#include <cairo.h>

namespace Vexel {

// 0xRRGGBB, opaque.
void SetColour(cairo_t* context, _dword rgb);
void FillRect(cairo_t* context, const WindowRect& rect, _dword rgb);
// The whole picture stretched to the rectangle (its edges do not fade into the background).
void DrawImage(cairo_t* context, const Image* image, int x, int y, int width, int height);
// In its natural size.
void DrawImage(cairo_t* context, const Image* image, int x, int y);
// The part of the picture from (sourceX, sourceY), width x height, unscaled, at (x, y).
void DrawImagePart(cairo_t* context, const Image* image, int x, int y, int sourceX, int sourceY, int width,
                   int height);

inline int ImageWidth(const Image* image) { return image != _null ? image->Width() : 0; }
inline int ImageHeight(const Image* image) { return image != _null ? image->Height() : 0; }

// A picture to draw on: owns its Image and a cairo context over its pixels.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* Context() { return mContext; }
    // What was drawn so far (the canvas keeps drawing into the same picture).
    ImagePtr Picture();

private:
    ImagePtr mImage;
    cairo_surface_t* mSurface;
    cairo_t* mContext;
};

// Writes the picture as a PNG file; false (logged with the path) when it cannot be written.
bool WritePng(const Image& image, StringPtr path);

} // namespace Vexel
