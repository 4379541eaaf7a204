// The clipboard through Qt's: it answers other programs' requests while the
// program runs and, as the application object goes, hands what it holds to
// a clipboard manager where one runs (the SAVE_TARGETS convention).
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include "Bitmap.h"
#include "X11Backend.h"

namespace qtbackend {

void X11Backend::CopyToClipboard(const backend::BitmapImpl& bitmap, int32_t, int32_t) {
  // A copy of its own: the picture's pixels may lie in a shared segment
  // that the next grab reuses.
  QGuiApplication::clipboard()->setImage(static_cast<const QtBitmap&>(bitmap).Image().copy(), QClipboard::Clipboard);
}

}  // namespace qtbackend
