#pragma once
// Paints a form's look (FormLook.h) with QPainter, in the form's client
// coordinates, in the order the layer gives: background, fills, captions,
// pictures.
#include "FormLook.h"

class QColor;
class QPainter;

namespace qg::wayland {

QColor ColourOf(TColor c);
void PaintLook(QPainter& painter, const TFormLook& look, const TRect& client);

}  // namespace qg::wayland
