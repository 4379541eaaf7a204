#include "Look.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "Bitmap.h"
#include "Controls.h"
#include "Forms.h"

namespace qtbackend {

namespace {
QColor FormColour(TColor c) {
  const QPalette p = QGuiApplication::palette();
  return c == TColor::clHighlightText ? p.color(QPalette::HighlightedText) : p.color(QPalette::Button);
}

const QtBitmap* PictureOf(const TImage& image) {
  const TBitmap* b = image.Picture().Bitmap();
  const auto* impl = b ? dynamic_cast<const QtBitmap*>(b->Impl()) : nullptr;
  return impl && !impl->Image().isNull() ? impl : nullptr;
}

bool ShowsPicture(const TControl& c) {
  for (const TControl* child : c.Controls()) {
    if (!child->Visible()) continue;
    if (auto* img = dynamic_cast<const TImage*>(child); img && !img->Picture().Empty()) return true;
    if (ShowsPicture(*child)) return true;
  }
  return false;
}

TRect Intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  return r.IsEmpty() ? TRect{} : r;
}
}  // namespace

Look::~Look() {
  for (const PictureView& v : views_) canvas_.DestroyWindow(v.window);
  canvas_.Flush();
}

void Look::FindPictures(const TControl& c, TPoint origin, std::vector<PictureView>& found) const {
  for (const TControl* child : c.Controls()) {
    if (!child->Visible()) continue;
    const TPoint o{origin.X + child->Left(), origin.Y + child->Top()};
    if (auto* img = dynamic_cast<const TImage*>(child)) {
      if (const QtBitmap* bitmap = PictureOf(*img)) {
        const QImage* picture = &bitmap->Image();
        // Unscaled at the top-left corner, clipped to the control.
        const TRect r{o.X, o.Y, o.X + std::min(img->Width(), picture->width()),
                      o.Y + std::min(img->Height(), picture->height())};
        if (!r.IsEmpty()) found.push_back({img, picture->cacheKey(), r, 0});
      }
    }
    FindPictures(*child, o, found);
  }
}

void Look::Apply(int ppi) {
  canvas_.SetBackground(FormColour(form_.Color));
  std::vector<PictureView> wanted;
  FindPictures(form_, {0, 0}, wanted);
  for (PictureView& want : wanted) {
    auto same = std::find_if(views_.begin(), views_.end(), [&](const PictureView& v) {
      return v.image == want.image && v.key == want.key && v.rect.Width() == want.rect.Width() &&
             v.rect.Height() == want.rect.Height();
    });
    if (same == views_.end()) {
      const QtBitmap* bitmap = PictureOf(*want.image);
      want.window = canvas_.CreatePictureWindow(bitmap->Image(), bitmap->Shared(), want.rect);
      continue;
    }
    want.window = same->window;
    if (same->rect != want.rect) x11::MoveResize(want.window, want.rect);
    views_.erase(same);
  }
  for (const PictureView& gone : views_) canvas_.DestroyWindow(gone.window);
  views_ = std::move(wanted);
  canvas_.Clear();
  Redraw(ppi);
}

void Look::Redraw(int ppi) {
  DrawPanels(form_, {0, 0}, ppi);
  canvas_.Flush();
}

void Look::DrawPanels(const TControl& c, TPoint origin, int ppi) {
  const QPalette palette = QGuiApplication::palette();
  for (const TControl* child : c.Controls()) {
    if (!child->Visible()) continue;
    const TPoint o{origin.X + child->Left(), origin.Y + child->Top()};
    if (auto* panel = dynamic_cast<const TPanel*>(child)) {
      const TRect r{o.X, o.Y, o.X + panel->Width(), o.Y + panel->Height()};
      const TPoint b = panel->BevelSize();
      // Raised: light along the top and left, dark along the bottom and right.
      canvas_.Fill({r.Left, r.Top, r.Right, r.Top + b.Y}, palette.color(QPalette::Light));
      canvas_.Fill({r.Left, r.Top, r.Left + b.X, r.Bottom}, palette.color(QPalette::Light));
      canvas_.Fill({r.Left, r.Bottom - b.Y, r.Right, r.Bottom}, palette.color(QPalette::Dark));
      canvas_.Fill({r.Right - b.X, r.Top, r.Right, r.Bottom}, palette.color(QPalette::Dark));

      const QString caption = QString::fromStdString(panel->Caption());
      if (!caption.isEmpty() && !ShowsPicture(*panel)) {
        const TRect client = panel->ClientRect();
        const TRect area{o.X + client.Left, o.Y + client.Top, o.X + client.Right, o.Y + client.Bottom};
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(std::max(1, (11 * ppi + 48) / 96));  // 11 pixels high at 96 dots per inch
        const QFontMetrics metrics(font);
        const int tw = metrics.horizontalAdvance(caption), th = metrics.height();
        const TPoint at{area.Left + (area.Width() - tw) / 2, area.Top + (area.Height() - th) / 2};
        const TRect text = Intersect({at.X, at.Y, at.X + tw, at.Y + th}, area);
        if (!text.IsEmpty()) {
          QImage image(text.Width(), text.Height(), QImage::Format_RGB32);
          image.fill(FormColour(form_.Color));
          QPainter p(&image);
          p.setFont(font);
          p.setPen(palette.color(QPalette::WindowText));
          p.drawText(QRect(area.Left - text.Left, area.Top - text.Top, area.Width(), area.Height()), Qt::AlignCenter,
                     caption);
          p.end();
          canvas_.Put(image, text.Left, text.Top, image.width(), image.height());
        }
      }
    }
    DrawPanels(*child, o, ppi);
  }
}

}  // namespace qtbackend
