#pragma once
// The host's button glyphs, painted here. A glyph is a strip of square images side by side:
// the first for the normal state, the second (when there is one) for the disabled state.

#include <QIcon>
#include <QImage>

#include "base/errors.h"

namespace imq::widgets {

// 32 x 16, 32 bits per pixel with alpha: a magnifying glass, normal and disabled.
IMQ_EXPORT QImage searchGlyph();
// 32 x 16, 16 colours: a document with an arrow going in (import) or out (export), normal and
// disabled. The colour of the bottom-left pixel stands for transparent.
IMQ_EXPORT QImage importGlyph();
IMQ_EXPORT QImage exportGlyph();
// 32 x 16, 32 bits per pixel with alpha: a question mark in a disc, normal and disabled.
IMQ_EXPORT QImage helpGlyph();

// An icon from a glyph strip of numGlyphs square images (1 to 4); the second image, if any,
// becomes the disabled picture. Indexed strips take their bottom-left colour as transparent.
IMQ_EXPORT QIcon iconFromGlyph(const QImage& strip, int numGlyphs);

}  // namespace imq::widgets
