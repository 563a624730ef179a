// Fonts by face name. Skins name Windows faces ("黑体", "Microsoft YaHei", "Tahoma"); a face that is
// not installed is stood in for by an installed one that covers the same script (a Chinese face by
// a Chinese one), and otherwise by the generic sans-serif family.
#pragma once

#include "common/string.h"

#include <pango/pango.h>

namespace Vexel {

inline constexpr const char16_t* _DEFAULT_FACE = u"黑体";
// The size of text drawn "in the default size" (title texts), pixels.
inline constexpr int _DEFAULT_FONT_PIXELS = 12;

// The installed family drawn for the face (found once per face and remembered).
String ResolveFontFamily(StringPtr face);

// How a font's size is given: the em size, or the cell height (ascent plus descent), as the
// labels' sizes are.
enum class FontSizeKind { _EM, _CELL };

// A regular font of the face at that size (0 or less: the default size). The description stays
// valid for the life of the program.
const PangoFontDescription* FontDescription(StringPtr face, int pixels, FontSizeKind kind);

// The text context every window draws with: the same font options on screen and off screen.
PangoContext* TextContext();

} // namespace Vexel
