// Drawing on a native window with the X server: its background, filled
// rectangles, pictures. Physical pixels throughout.
#pragma once
#include <QImage>

#include "Shm.h"
#include "Types.h"
#include "X11.h"

class QColor;

namespace qtbackend {

class Canvas {
 public:
  explicit Canvas(x11::XWindow window);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // What the server fills exposed parts of the window with.
  void SetBackground(const QColor& c);
  // Where the window has an alpha channel: the opacity its fills are laid
  // at from now on (255 opaque).
  void SetAlpha(uint8_t alpha) { visual_.alpha = alpha; }
  // The whole window, back to its background (child windows stay).
  void Clear();
  void Fill(const TRect& r, const QColor& c);
  // The top-left w × h pixels of image, at (x, y) of the window.
  void Put(const QImage& image, int x, int y, int w, int h);
  // A child window at rect showing the top-left of picture as its
  // background, so the server redraws the pixels itself. With the segment
  // the picture lies in, the server reads them from there; otherwise they
  // are sent over. It lies beneath its siblings and takes no input.
  x11::XWindow CreatePictureWindow(const QImage& picture, const ShmSegment* shared, const TRect& rect);
  void DestroyWindow(x11::XWindow child);
  void Flush();

 private:
  void PutOn(unsigned long drawable, const QImage& image, int x, int y, int w, int h);
  x11::XWindow window_;
  x11::Visual visual_;
  void* gc_;
};

}  // namespace qtbackend
