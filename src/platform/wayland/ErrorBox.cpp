/*
 * Shows a modal message box with an OK button on a layer surface and runs a nested Qt event loop
 * until it is dismissed. The box goes on the output under the pointer: it is laid out in that
 * output's physical pixels, cut to that output, and painted once the surface reports ready.
 * Callbacks from the surface and the input only set flags, which the loop looks at after each
 * wait. The session's socket must already be watched by Qt's loop, since that is what wakes the
 * wait.
 */
#include "ErrorBox.h"

#include "FormSurface.h"
#include "Input.h"
#include "Placement.h"
#include "Session.h"
#include "ShmImage.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qg::wayland {

namespace {

// Where each part of the box lies, in its buffer's physical pixels.
struct Layout {
  int width = 0, height = 0;
  QFont titleFont, textFont;
  QRect title, text, button;
};

// At scale 1.5 with a room of 1920, pad is 24 and wrap is min(630, 1872) = 630. With a room of
// 200, wrap is held at 180 rather than 152, so the box can come out wider than the room; the
// caller cuts it.
Layout LayOut(const QString& title, const QString& text, double scale, int room) {
  Layout l;
  const auto px = [scale](double logical) { return std::max(1, static_cast<int>(std::lround(logical * scale))); };
  l.textFont.setPixelSize(px(13));
  l.titleFont = l.textFont;
  l.titleFont.setPixelSize(px(15));
  l.titleFont.setBold(true);
  const int pad = px(16), wrap = std::max(px(120), std::min(px(420), room - 2 * pad));
  // The very tall rectangle leaves the width as the only limit, so the result tells how high the
  // wrapped text grows.
  const QRect titleBox = QFontMetrics(l.titleFont).boundingRect(QRect(0, 0, wrap, 1 << 20), Qt::TextWordWrap, title);
  const QRect textBox = QFontMetrics(l.textFont).boundingRect(QRect(0, 0, wrap, 1 << 20), Qt::TextWordWrap, text);
  const QSize button(px(88), px(28));
  l.width = std::max({titleBox.width(), textBox.width(), button.width()}) + 2 * pad;
  l.title = QRect(pad, pad, l.width - 2 * pad, titleBox.height());
  // QRect::bottom() is the last row inside, top + height - 1, hence the + 1 to reach the first row
  // below.
  l.text = QRect(pad, l.title.bottom() + 1 + pad / 2, l.width - 2 * pad, textBox.height());
  l.button = QRect(QPoint(l.width - pad - button.width(), l.text.bottom() + 1 + pad), button);
  l.height = l.button.bottom() + 1 + pad;
  return l;
}

void Paint(QImage& image, QPoint at, const Layout& l, const QString& title, const QString& text) {
  QPainter p(&image);
  p.translate(at);
  const QRect all(0, 0, l.width, l.height);
  p.fillRect(all, QColor(0xf0, 0xf0, 0xf0));
  p.setPen(QColor(0x80, 0x80, 0x80));
  // A one-pixel outline reaches one pixel past the rectangle's width and height; shrunk by one,
  // its right and bottom lines stay inside.
  p.drawRect(all.adjusted(0, 0, -1, -1));
  p.setPen(Qt::black);
  p.setFont(l.titleFont);
  p.drawText(l.title, Qt::TextWordWrap, title);
  p.setFont(l.textFont);
  p.drawText(l.text, Qt::TextWordWrap, text);
  p.fillRect(l.button, QColor(0xe1, 0xe1, 0xe1));
  p.setPen(QColor(0x00, 0x78, 0xd7));  // the default button
  p.drawRect(l.button.adjusted(0, 0, -1, -1));
  p.setPen(Qt::black);
  p.drawText(l.button, Qt::AlignCenter, QStringLiteral("OK"));
}

}  // namespace

// True once the box was painted and handed to its surface, however it ended; false when it never
// got that far.
bool RunErrorBox(const std::string& title, const std::string& message) {
  Session* s = session();
  if (!s || !s->outputs || !s->input || !s->layerShell) return false;
  const std::vector<const Output*> outputs = s->outputs->outputs();
  const std::vector<OutputGeometry> geometries = s->outputs->geometries();
  // One index picks from both lists and from the rectangles below, so they must match in length.
  if (outputs.empty() || outputs.size() != geometries.size()) return false;
  const std::vector<PixelRect> rects = physicalRects(geometries);
  const TPoint pointer = s->input->Cursor();
  std::size_t on = 0;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const PixelRect& r = rects[i];
    // Right and bottom edges are exclusive: beside a 1920 wide output at 0, X = 1920 belongs to
    // the next. A pointer on no output leaves the first one chosen.
    if (pointer.X >= r.x && pointer.X < r.x + r.width && pointer.Y >= r.y && pointer.Y < r.y + r.height) on = i;
  }
  const PixelRect screen = rects[on];
  const Scale scale = trueScale(geometries[on]);
  const QString titleText = QString::fromStdString(title), text = QString::fromStdString(message);
  const Layout l = LayOut(titleText, text, std::max(scale.x, scale.y), screen.width);
  // Centred across, a little above the middle, as message boxes are.
  const PixelRect box{screen.x + std::max(0, (screen.width - l.width) / 2),
                      screen.y + std::max(0, (screen.height - l.height) / 3), std::min(l.width, screen.width),
                      std::min(l.height, screen.height)};
  std::vector<OutputPart> parts = placeRect(geometries, box, s->edges);
  const auto part = std::find_if(parts.begin(), parts.end(), [on](const OutputPart& p) { return p.output == on; });
  if (part == parts.end()) return false;

  bool ready = false, done = false;
  std::unique_ptr<FormSurface> surface = MakeLayerSurface(
      *s, outputs[on]->handle, *part, SurfaceTraits{false, true}, [&ready] { ready = true; }, [&done] { done = true; });
  // Its own pointer position, in the surface's logical pixels, to buffer ones.
  const double toBufferX = double(part->bufferWidth) / std::max(1, part->logicalWidth),
               toBufferY = double(part->bufferHeight) / std::max(1, part->logicalHeight);
  const QPoint origin(part->offsetX, part->offsetY);
  s->input->SetModal(surface->Surface(), [&](const Input::Event& e) {
    if (e.kind == Input::Event::Key)
      done = done || e.key == backend::Key::Return || e.key == backend::Key::Escape || e.key == backend::Key::Space;
    if (e.kind == Input::Event::Release && e.button == TMouseButton::mbLeft) {
      // At 450 buffer pixels for 300 logical ones, a release at 200 lands on 300; taking off
      // origin gives the layout's coordinates, in which the button lies.
      const QPoint at(static_cast<int>(e.localX * toBufferX), static_cast<int>(e.localY * toBufferY));
      done = done || l.button.contains(at - origin);
    }
  });
  bool shown = false;
  // Asked anew after each wait, as the events handled there may have ended the session and s with
  // it.
  while (!done && session()) {
    if (ready && !shown) {
      ShmImage* image = ShmImage::Create(s->shm, part->bufferWidth, part->bufferHeight);
      if (!image) break;
      image->Image().fill(Qt::transparent);
      Paint(image->Image(), origin, l, titleText, text);
      surface->Show(image, {});
      shown = true;
    }
    Flush();  // what we asked goes out before we wait for the answer
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  if (session()) {
    // The handler refers to this function's locals, so it is taken out before they and the surface
    // go.
    s->input->SetModal(nullptr, {});
    surface.reset();
    Flush();
  } else {
    surface.release();  // its connection is gone, and the surface with it
  }
  return shown;
}

}  // namespace qg::wayland
