// Renders a form's look (FormLook.h) with the X server, in physical pixels:
// the fill is the window's background colour, a picture is the background of
// a child window of its own, and bevels and captions are drawn onto the
// window whenever it is exposed. So a picture lives once in the server and
// once in the program, and no backing store of the window's size is ever made.
#pragma once
#include <cstdint>
#include <vector>

#include "Canvas.h"
#include "FormLook.h"
#include "X11.h"

namespace qtbackend {

class Look {
 public:
  explicit Look(x11::XWindow window) : canvas_(window) {}
  ~Look();
  Look(const Look&) = delete;
  Look& operator=(const Look&) = delete;

  // The layout or a picture changed: brings the picture windows up to date
  // and draws everything again.
  void Apply(const TFormLook& look);
  // Draws fills and captions again (the server has filled the exposed part).
  void Redraw(const TFormLook& look);
  // The window's opacity, for a window with an alpha channel of its own.
  void SetAlpha(uint8_t alpha) {
    canvas_.SetAlpha(alpha);
    alpha_ = alpha;
  }

 private:
  struct PictureView {
    const TControl* control = nullptr;
    int64_t key = 0;  // which picture
    uint8_t alpha = 255;  // laid at this opacity
    TRect rect;       // in the form's client coordinates
    x11::XWindow window = 0;
  };
  void DrawCaption(const TFormLook::Caption& caption, TColor background);

  Canvas canvas_;
  std::vector<PictureView> views_;
  uint8_t alpha_ = 255;
};

}  // namespace qtbackend
