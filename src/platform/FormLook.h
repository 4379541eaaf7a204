// What a form's client area shows, decided once for every backend: the fill,
// each visible panel's raised bevel and centred caption, each visible
// image's picture at its top-left corner, unscaled. Backends only render it,
// in this order: background, fills, captions, pictures. Track bars are native
// and draw themselves. All rectangles are in the form's client coordinates.
#pragma once
#include <string>
#include <vector>

#include "Types.h"

class TBitmap;
class TControl;
class TForm;

struct TFormLook {
  struct Fill {
    TRect Rect;
    TColor Color;
    bool operator==(const Fill&) const = default;
  };
  // Text centred on one line in Rect. Too long a text is already cut here,
  // ending in an ellipsis: backends draw Text as it is.
  struct Caption {
    std::string Text;
    TRect Rect;
    std::string Font;
    int FontPixels;  // the height of its characters
    TColor Color;
    bool operator==(const Caption&) const = default;
  };
  // The top-left of Bitmap, shown in Rect (never larger than the bitmap).
  struct Picture {
    const TControl* Control;  // the image that shows it
    const TBitmap* Bitmap;
    TRect Rect;
    bool operator==(const Picture&) const = default;
  };

  TColor Background = TColor::clBtnFace;
  std::vector<Fill> Fills;
  std::vector<Caption> Captions;
  std::vector<Picture> Pictures;
};

// The look of form at pixelsPerInch (which scales the captions' font).
TFormLook DescribeLook(const TForm& form, int pixelsPerInch);
