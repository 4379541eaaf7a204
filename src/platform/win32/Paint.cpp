// Renders a form's look (FormLook.h) with GDI. The track bars are child
// windows and draw themselves.
#include "Win32.h"
#include <algorithm>
#include <optional>

#include "FormLook.h"
#include "Gdi.h"

namespace win32 {
namespace {

// The brush belongs to the system and is shared, so it is not deleted here. FillRect leaves out
// the right and bottom edges.
void Fill(HDC dc, const RECT& r, TColor color) { ::FillRect(dc, &r, ::GetSysColorBrush(SystemColorOf(color))); }

RECT ToRect(const TRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

// The negative height asks for the characters' height without internal leading: 12 gives -12, a
// 12-pixel em, where +12 would fit the whole cell into 12 pixels. The caller must delete the font.
HFONT CaptionFont(const std::string& name, int pixels) {
  return ::CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Widen(name).c_str());
}

void DrawCaption(HDC dc, const TFormLook::Caption& caption) {
  GdiObject<HFONT> font(CaptionFont(caption.Font, caption.FontPixels));
  // Declared after the font, so it is destroyed first and the old font is back in dc before this
  // one is deleted. Without a font the text is drawn in whichever one dc holds.
  std::optional<Selection> selected;
  if (font) selected.emplace(dc, font.get());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(SystemColorOf(caption.Color)));
  std::wstring text = Widen(caption.Text);
  RECT r = ToRect(caption.Rect);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void DrawPicture(HDC dc, const TFormLook::Picture& picture) {
  // Null for a bitmap of another kind; one with a zero extent has no handle. Both draw nothing.
  const auto* pixels = dynamic_cast<const DeviceBitmap*>(picture.Bitmap->Impl());
  if (!pixels || !pixels->Handle()) return;
  MemoryDC source(dc);
  if (!source) return;
  Selection selected(source.get(), pixels->Handle());
  const TRect& r = picture.Rect;
  // Copied one to one from the bitmap's top left corner, never stretched: a 200-pixel-wide bitmap
  // in a 100-pixel-wide rectangle shows its left half.
  if (selected) ::BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), source.get(), 0, 0, SRCCOPY);
}

}  // namespace

int SystemColorOf(TColor color) {
  switch (color) {
    case TColor::clHighlightText: return COLOR_HIGHLIGHTTEXT;
    case TColor::clBtnHighlight: return COLOR_BTNHIGHLIGHT;
    case TColor::clBtnShadow: return COLOR_BTNSHADOW;
    case TColor::clWindowText: return COLOR_WINDOWTEXT;
    case TColor::clBtnFace: break;
  }
  return COLOR_BTNFACE;
}

// Later steps cover earlier ones, so the order is the stacking: background, fills, captions,
// pictures.
void PaintForm(const TForm& form, HWND hwnd, HDC dc, const RECT& paintRect) {
  const TFormLook look = DescribeLook(form, static_cast<int>(DpiForWindow(hwnd)));
  Fill(dc, paintRect, look.Background);
  for (const TFormLook::Fill& f : look.Fills) Fill(dc, ToRect(f.Rect), f.Color);
  for (const TFormLook::Caption& c : look.Captions) DrawCaption(dc, c);
  for (const TFormLook::Picture& p : look.Pictures) DrawPicture(dc, p);
}

}  // namespace win32

namespace win32 {
int Win32Platform::TextWidth(const std::string& font, int pixels, const std::string& text) {
  using namespace win32;
  HDC dc = ::GetDC(nullptr);
  if (!dc) return 0;
  GdiObject<HFONT> f(CaptionFont(font, pixels));
  SIZE size{};
  {
    std::optional<Selection> selected;
    if (f) selected.emplace(dc, f.get());
    const std::wstring wide = Widen(text);
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  }
  ::ReleaseDC(nullptr, dc);
  return size.cx;
}
}  // namespace win32
