// How a form's client area looks: its colour, the panels with their raised
// bevel and centred caption, the images with their picture at the top-left
// corner, unscaled. The track bars are child windows and draw themselves.
#include <algorithm>
#include <optional>

#include "Gdi.h"

namespace win32 {
namespace {

void Fill(HDC dc, const RECT& r, int systemColor) { ::FillRect(dc, &r, ::GetSysColorBrush(systemColor)); }

// Top and left lines light, bottom and right dark; the dark ones are drawn
// last and so own the bottom-left and top-right corners.
void DrawRaisedBevel(HDC dc, const RECT& r, TPoint width) {
  if (width.X <= 0 && width.Y <= 0) return;
  Fill(dc, {r.left, r.top, r.right, r.top + width.Y}, COLOR_BTNHIGHLIGHT);
  Fill(dc, {r.left, r.top, r.left + width.X, r.bottom}, COLOR_BTNHIGHLIGHT);
  Fill(dc, {r.left, r.bottom - width.Y, r.right, r.bottom}, COLOR_BTNSHADOW);
  Fill(dc, {r.right - width.X, r.top, r.right, r.bottom}, COLOR_BTNSHADOW);
}

void DrawCaption(HDC dc, RECT r, const std::string& caption, UINT dpi) {
  if (caption.empty() || r.right <= r.left || r.bottom <= r.top) return;
  // Tahoma, 11 pixels high at 96 dots per inch.
  GdiObject<HFONT> font(::CreateFontW(-::MulDiv(11, static_cast<int>(dpi), 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                      FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                      DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma"));
  std::optional<Selection> selected;
  if (font) selected.emplace(dc, font.get());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  std::wstring text = Widen(caption);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void DrawPicture(HDC dc, const RECT& r, const TPicture& picture) {
  const TBitmap* bitmap = picture.Bitmap();
  const auto* pixels = bitmap ? dynamic_cast<const DeviceBitmap*>(bitmap->Impl()) : nullptr;
  if (!pixels || !pixels->Handle()) return;
  // Unscaled, and no further than the control's own bounds.
  const int w = std::min<int>(pixels->Width(), r.right - r.left);
  const int h = std::min<int>(pixels->Height(), r.bottom - r.top);
  if (w <= 0 || h <= 0) return;
  MemoryDC source(dc);
  if (!source) return;
  Selection selected(source.get(), pixels->Handle());
  if (selected) ::BitBlt(dc, r.left, r.top, w, h, source.get(), 0, 0, SRCCOPY);
}

bool HasPictureInside(const TControl& c) {
  for (const TControl* child : c.Controls()) {
    if (const auto* image = dynamic_cast<const TImage*>(child); image && !image->Picture().Empty()) return true;
  }
  return false;
}

void PaintControl(const TControl& c, HDC dc, UINT dpi) {
  if (!c.Visible() || c.IsNative()) return;
  const TPoint o = c.OriginInForm();
  const RECT r{o.X, o.Y, o.X + c.Width(), o.Y + c.Height()};
  if (const auto* panel = dynamic_cast<const TPanel*>(&c)) {
    DrawRaisedBevel(dc, r, panel->BevelSize());
    if (!HasPictureInside(*panel)) {
      const TRect inner = panel->ClientRect();
      DrawCaption(dc, {o.X + inner.Left, o.Y + inner.Top, o.X + inner.Right, o.Y + inner.Bottom}, panel->Caption(),
                  dpi);
    }
  } else if (const auto* image = dynamic_cast<const TImage*>(&c)) {
    DrawPicture(dc, r, image->Picture());
  }
  for (const TControl* child : c.Controls()) PaintControl(*child, dc, dpi);
}

}  // namespace

void PaintForm(const TForm& form, HWND hwnd, HDC dc, const RECT& paintRect) {
  Fill(dc, paintRect, form.Color == TColor::clHighlightText ? COLOR_HIGHLIGHTTEXT : COLOR_BTNFACE);
  const UINT dpi = DpiForWindow(hwnd);
  for (const TControl* child : form.Controls()) PaintControl(*child, dc, dpi);
}

}  // namespace win32
