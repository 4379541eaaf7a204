/*
 * Keeps a form's picture windows in step with its look and draws the rest straight onto the form's
 * window. Apply matches the wanted pictures against views_, reuses, moves, creates or destroys
 * windows accordingly, and ends in Redraw, which touches only fills and captions. A new opacity
 * reaches the pictures at the next Apply, since it is part of the match.
 */
#include "Look.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "Bitmap.h"
#include "Graphics.h"
#include "LookPaint.h"
#include "X11Backend.h"

namespace qtbackend {

namespace {
// Null for another kind of bitmap or an empty image; Apply then gives that picture no window.
const QtBitmap* PixelsOf(const TFormLook::Picture& picture) {
  const auto* impl = dynamic_cast<const QtBitmap*>(picture.Bitmap->Impl());
  return impl && !impl->Image().isNull() ? impl : nullptr;
}
}  // namespace

Look::~Look() {
  for (const PictureView& v : views_) canvas_.DestroyWindow(v.window);
  canvas_.Flush();
}

void Look::Apply(const TFormLook& look) {
  canvas_.SetBackground(qtcommon::ColourOf(look.Background));
  std::vector<PictureView> wanted;
  for (const TFormLook::Picture& p : look.Pictures) {
    const QtBitmap* pixels = PixelsOf(p);
    if (!pixels) continue;
    PictureView want{p.Control, pixels->Image().cacheKey(), alpha_, p.Rect, 0};
    // Position is left out of the match: a picture that only moved keeps its window, a resized one
    // gets a new one.
    auto same = std::find_if(views_.begin(), views_.end(), [&](const PictureView& v) {
      return v.control == want.control && v.key == want.key && v.alpha == want.alpha &&
             v.rect.Width() == want.rect.Width() &&
             v.rect.Height() == want.rect.Height();
    });
    if (same == views_.end()) {
      want.window = canvas_.CreatePictureWindow(pixels->Image(), pixels->Shared(), want.rect);
    } else {
      want.window = same->window;
      if (same->rect != want.rect) x11::MoveResize(want.window, want.rect);
      // Taken out so that a duplicate picture cannot claim the same window; whatever is left after
      // the loop is no longer wanted.
      views_.erase(same);
    }
    wanted.push_back(want);
  }
  for (const PictureView& gone : views_) canvas_.DestroyWindow(gone.window);
  views_ = std::move(wanted);
  canvas_.Clear();
  Redraw(look);
}

void Look::Redraw(const TFormLook& look) {
  // Fills go first: a caption's image is opaque and covers what lies beneath it.
  for (const TFormLook::Fill& f : look.Fills) canvas_.Fill(f.Rect, qtcommon::ColourOf(f.Color));
  for (const TFormLook::Caption& c : look.Captions) DrawCaption(c, look.Background);
  canvas_.Flush();
}

void Look::DrawCaption(const TFormLook::Caption& caption, TColor background) {
  const TRect& area = caption.Rect;
  const QFontMetrics metrics(qtcommon::FontOf(caption.Font, caption.FontPixels));
  const int tw = metrics.horizontalAdvance(QString::fromStdString(caption.Text)), th = metrics.height();
  // A text 40 wide in an area of 100 starts 30 in; one of 140 starts at -20 and is cut to the
  // area.
  const TPoint at{area.Left + (area.Width() - tw) / 2, area.Top + (area.Height() - th) / 2};
  const TRect shown = TRect{at.X, at.Y, at.X + tw, at.Y + th}.Intersect(area);
  if (shown.IsEmpty()) return;
  QImage image(shown.Width(), shown.Height(), QImage::Format_RGB32);
  image.fill(qtcommon::ColourOf(background));
  QPainter p(&image);
  // The whole area in the small image's coordinates, so its origin is zero or negative: -30 for 40
  // in 100.
  qtcommon::PaintCaption(p, caption, QRect(area.Left - shown.Left, area.Top - shown.Top, area.Width(), area.Height()));
  p.end();
  canvas_.Put(image, shown.Left, shown.Top, image.width(), image.height());
}

int X11Backend::TextWidth(const std::string& font, int pixels, const std::string& text) {
  return qtcommon::TextWidth(font, pixels, text);
}

}  // namespace qtbackend
