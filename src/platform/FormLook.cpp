#include "FormLook.h"

#include <algorithm>

#include "Backend.h"
#include "Forms.h"

namespace {

// A picture anywhere inside c, visible, hides c's caption.
bool ShowsPicture(const TControl& c) {
  for (const TControl* child : c.Controls()) {
    if (!child->Visible()) continue;
    if (auto* image = dynamic_cast<const TImage*>(child); image && !image->Picture().Empty()) return true;
    if (ShowsPicture(*child)) return true;
  }
  return false;
}

// Top and left light, bottom and right dark; the dark ones come last and so
// own the bottom-left and top-right corners.
void AddRaisedBevel(const TRect& r, TPoint width, std::vector<TFormLook::Fill>& fills) {
  if (width.X <= 0 && width.Y <= 0) return;
  const TFormLook::Fill parts[] = {{{r.Left, r.Top, r.Right, r.Top + width.Y}, TColor::clBtnHighlight},
                                   {{r.Left, r.Top, r.Left + width.X, r.Bottom}, TColor::clBtnHighlight},
                                   {{r.Left, r.Bottom - width.Y, r.Right, r.Bottom}, TColor::clBtnShadow},
                                   {{r.Right - width.X, r.Top, r.Right, r.Bottom}, TColor::clBtnShadow}};
  for (const TFormLook::Fill& f : parts)
    if (!f.Rect.IsEmpty()) fills.push_back(f);
}

// Text as it fits in width: whole, or its longest start (whole characters)
// followed by an ellipsis.
std::string Fitted(const std::string& text, int width, const std::string& font, int pixels) {
  if (backend::Active().TextWidth(font, pixels, text) <= width) return text;
  static const std::string kEllipsis = "\u2026";
  size_t end = text.size();
  while (end > 0) {
    do --end;  // back to the start of a UTF-8 character
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    const std::string cut = text.substr(0, end) + kEllipsis;
    if (backend::Active().TextWidth(font, pixels, cut) <= width) return cut;
  }
  return kEllipsis;
}

void Describe(const TControl& c, TPoint origin, int ppi, TFormLook& look) {
  for (const TControl* child : c.Controls()) {
    if (!child->Visible() || child->IsNative()) continue;
    const TPoint o{origin.X + child->Left(), origin.Y + child->Top()};
    const TRect r{o.X, o.Y, o.X + child->Width(), o.Y + child->Height()};
    if (auto* panel = dynamic_cast<const TPanel*>(child)) {
      AddRaisedBevel(r, panel->BevelSize(), look.Fills);
      const TRect inner = panel->ClientRect().Offset(o);
      if (!panel->Caption().empty() && !inner.IsEmpty() && !ShowsPicture(*panel)) {
        // Tahoma, 11 pixels high at 96 dots per inch.
        const std::string font = "Tahoma";
        const int pixels = std::max(1, RoundToInt(11.0 * ppi / 96));
        look.Captions.push_back(
            {Fitted(panel->Caption(), inner.Width(), font, pixels), inner, font, pixels, TColor::clWindowText});
      }
    } else if (auto* image = dynamic_cast<const TImage*>(child)) {
      if (const TBitmap* b = image->Picture().Bitmap()) {
        // Unscaled, and no further than the control's own bounds.
        const TRect shown{o.X, o.Y, o.X + std::min(child->Width(), b->Width()),
                          o.Y + std::min(child->Height(), b->Height())};
        if (!shown.IsEmpty()) look.Pictures.push_back({image, b, shown});
      }
    }
    Describe(*child, o, ppi, look);
  }
}

}  // namespace

TFormLook DescribeLook(const TForm& form, int pixelsPerInch) {
  TFormLook look;
  look.Background = form.Color;
  Describe(form, {0, 0}, pixelsPerInch, look);
  return look;
}
