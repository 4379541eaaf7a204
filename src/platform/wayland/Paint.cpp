/*
 * Draws a form's look with colours taken from the application palette. PaintLook works from back
 * to front, so later items cover earlier ones, and ColourOf reads the palette at each call, so a
 * changed palette shows at the next paint.
 */
#include "Paint.h"

#include "Bitmap.h"
#include "Graphics.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace qg::wayland {

QColor ColourOf(TColor c) {
  const QPalette p = QGuiApplication::palette();
  switch (c) {
    case TColor::clHighlightText: return p.color(QPalette::HighlightedText);
    case TColor::clBtnHighlight: return p.color(QPalette::Light);
    case TColor::clBtnShadow: return p.color(QPalette::Dark);
    case TColor::clWindowText: return p.color(QPalette::WindowText);
    case TColor::clBtnFace: break;
  }
  // Reached by clBtnFace and by any value without a case above.
  return p.color(QPalette::Button);
}

namespace {
QRect ToQt(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
}  // namespace

void PaintLook(QPainter& painter, const TFormLook& look, const TRect& client) {
  painter.fillRect(ToQt(client), ColourOf(look.Background));
  for (const TFormLook::Fill& f : look.Fills) painter.fillRect(ToQt(f.Rect), ColourOf(f.Color));
  for (const TFormLook::Caption& c : look.Captions) {
    QFont font(QString::fromStdString(c.Font));
    font.setPixelSize(c.FontPixels);
    // Save and restore confine the clip to this caption; otherwise the intersections would pile up
    // and cut later drawing.
    painter.save();
    painter.setClipRect(ToQt(c.Rect), Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(ColourOf(c.Color));
    painter.drawText(ToQt(c.Rect), Qt::AlignCenter, QString::fromStdString(c.Text));
    painter.restore();
  }
  for (const TFormLook::Picture& p : look.Pictures) {
    const auto* pixels = p.Bitmap ? dynamic_cast<const WaylandBitmap*>(p.Bitmap->Impl()) : nullptr;
    if (!pixels || pixels->Image().isNull()) continue;
    // The source rectangle has the target's size, so a larger image is cropped, not shrunk.
    painter.drawImage(QPoint(p.Rect.Left, p.Rect.Top), pixels->Image(), QRect(0, 0, p.Rect.Width(), p.Rect.Height()));
  }
}

}  // namespace qg::wayland
