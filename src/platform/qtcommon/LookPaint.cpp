/*
 * Turns a form's look into QPainter calls, with colours read from the application's palette at
 * each call. PaintLook works through the look layer by layer and hands its captions to
 * PaintCaption. TextWidth measures with the font FontOf also gives PaintCaption, so measured and
 * painted text agree. Qt's application object has to exist first, for the palette and the fonts.
 */
#include "LookPaint.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRegion>

#include "Graphics.h"

namespace qtcommon {

QColor ColourOf(TColor c) {
  const QPalette p = QGuiApplication::palette();
  switch (c) {
    case TColor::clHighlightText: return p.color(QPalette::HighlightedText);
    case TColor::clBtnHighlight: return p.color(QPalette::Light);
    case TColor::clBtnShadow: return p.color(QPalette::Dark);
    case TColor::clWindowText: return p.color(QPalette::WindowText);
    case TColor::clBtnFace: break;
  }
  // Also the answer for a value the switch does not list.
  return p.color(QPalette::Button);
}

QFont FontOf(const std::string& family, int pixels) {
  QFont font(QString::fromStdString(family));
  font.setPixelSize(pixels);
  return font;
}

int TextWidth(const std::string& family, int pixels, const std::string& text) {
  return QFontMetrics(FontOf(family, pixels)).horizontalAdvance(QString::fromStdString(text));
}

void PaintCaption(QPainter& painter, const TFormLook::Caption& caption, const QRect& area) {
  painter.save();
  // Narrows a clip the caller has set instead of replacing it; restore() brings back the caller's
  // clip, font and pen.
  painter.setClipRect(area, Qt::IntersectClip);
  painter.setFont(FontOf(caption.Font, caption.FontPixels));
  painter.setPen(ColourOf(caption.Color));
  painter.drawText(area, Qt::AlignCenter, QString::fromStdString(caption.Text));
  painter.restore();
}

namespace {
QRect ToQt(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
}  // namespace

void PaintLook(QPainter& painter, const TFormLook& look, const TRect& client, PixelsOf pixelsOf) {
  // nullptr for a picture with no bitmap, no backend part or a null image: it is not drawn, and
  // the background stays under it.
  auto pixelsFor = [&](const TFormLook::Picture& p) -> const QImage* {
    const QImage* pixels = p.Bitmap && p.Bitmap->Impl() ? pixelsOf(*p.Bitmap->Impl()) : nullptr;
    return pixels && !pixels->isNull() ? pixels : nullptr;
  };
  // No background under an opaque picture (a screen-sized one makes that a
  // second pass over all of it).
  QRegion background = ToQt(client);
  for (const TFormLook::Picture& p : look.Pictures)
    if (const QImage* pixels = pixelsFor(p); pixels && !pixels->hasAlphaChannel()) background -= ToQt(p.Rect);
  for (const QRect& r : background) painter.fillRect(r, ColourOf(look.Background));
  for (const TFormLook::Fill& f : look.Fills) painter.fillRect(ToQt(f.Rect), ColourOf(f.Color));
  for (const TFormLook::Caption& c : look.Captions) PaintCaption(painter, c, ToQt(c.Rect));
  // Drawn unscaled: a 300x200 image in a 100x50 rectangle shows its top left 100x50 pixels.
  for (const TFormLook::Picture& p : look.Pictures)
    if (const QImage* pixels = pixelsFor(p))
      painter.drawImage(QPoint(p.Rect.Left, p.Rect.Top), *pixels, QRect(0, 0, p.Rect.Width(), p.Rect.Height()));
}

}  // namespace qtcommon
