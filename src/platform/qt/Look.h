// How a form looks: the fill, each panel's raised bevel and centred caption,
// each image's picture at its top-left corner, unscaled. The X server does
// the drawing, in physical pixels: the fill is the window's background
// colour, a picture is the background of a child window of its own, and
// bevels and captions are drawn onto the window whenever it is exposed. So
// a picture lives once in the server and once in the program, and no
// backing store of the window's size is ever made.
#pragma once
#include <cstdint>
#include <vector>

#include "Canvas.h"
#include "Types.h"
#include "X11.h"

class TControl;
class TForm;
class TImage;

namespace qtbackend {

class Look {
 public:
  Look(TForm& form, x11::XWindow window) : form_(form), canvas_(window) {}
  ~Look();
  Look(const Look&) = delete;
  Look& operator=(const Look&) = delete;

  // The layout or a picture changed: brings the picture windows up to date
  // and draws everything again. ppi scales the captions' font.
  void Apply(int ppi);
  // Draws bevels and captions again (the server has filled the exposed part).
  void Redraw(int ppi);

 private:
  struct PictureView {
    const TImage* image = nullptr;
    int64_t key = 0;  // which picture
    TRect rect;       // in the form's client coordinates
    x11::XWindow window = 0;
  };
  void FindPictures(const TControl& c, TPoint origin, std::vector<PictureView>& found) const;
  void DrawPanels(const TControl& c, TPoint origin, int ppi);

  TForm& form_;
  Canvas canvas_;
  std::vector<PictureView> views_;
};

}  // namespace qtbackend
