// A form's look (FormLook.h) painted with QPainter, the way both Linux
// backends show it: the colours, the captions' font, the caption itself, and
// the whole look for a backend that paints into a buffer of its own.
#pragma once
#include <QColor>
#include <QFont>
#include <string>

#include "FormLook.h"

class QImage;
class QPainter;
class QRect;

namespace backend {
class BitmapImpl;
}

namespace qtcommon {

// The platform's colour for one of the layer's.
QColor ColourOf(TColor c);
// The font named, its characters pixels high.
QFont FontOf(const std::string& family, int pixels);
// The width in pixels of text on one line in that font.
int TextWidth(const std::string& family, int pixels, const std::string& text);

// The caption's text, centred in area (the caption's rectangle in the
// painter's coordinates) and cut off at its edges.
void PaintCaption(QPainter& painter, const TFormLook::Caption& caption, const QRect& area);

// A picture's pixels in the backend's own bitmap, or nullptr when it has none.
using PixelsOf = const QImage* (*)(const backend::BitmapImpl& bitmap);

// The whole look, in the form's client coordinates, in the layer's order:
// background, fills, captions, pictures.
void PaintLook(QPainter& painter, const TFormLook& look, const TRect& client, PixelsOf pixelsOf);

}  // namespace qtcommon
