// Draws a frame window: its background stretched over the window, then its image buttons, labels,
// combo, check and hot-key boxes and progress bars, in window coordinates.
#pragma once

#include "ui/skin/frame_window.h"

#include <cairo.h>

namespace Vexel {

// A layered frame keeps its background's alpha (what lies below shows through); any other frame
// is opaque, black where the background is transparent. A shape clips everything to it.
void PaintFrame(cairo_t* context, const FrameWindow& frame, int width, int height);

// The bar at its rectangle: the done image over width x value, the remaining image over the rest,
// and " 95%" by the bar's alignment at its top.
void PaintProgressBar(cairo_t* context, const FrameProgressBar& bar);
// The bar's text for a value (0 to 1; others are held to the nearer end): " 95%", "  0%", "100%".
String ProgressText(float value);

} // namespace Vexel
