/*
 * Stretches a see-through veil over the whole desktop and turns one mouse drag on it into a
 * grabbed bitmap. Showing the form resets the drag state, a press records the start, moves recut
 * the hole, and the release hides the veil, grabs and closes. The result leaves through FImage,
 * its position through CaptureX and CaptureY; an FImage still empty after closing means nothing
 * was picked.
 */
#include "uCapture.h"

#include "Placement.h"
#include "WinApi.h"
#include "uOptions.h"

TfrmCapture* frmCapture = nullptr;
int32_t CaptureX = 0;
int32_t CaptureY = 0;

TfrmCapture::TfrmCapture(TComponent* AOwner) : TForm(AOwner) {
  Caption = "Quillglass";
  AlphaBlend = true;
  SetAlphaBlendValue(30);
  TransparentColor = true;
  TransparentColorValue = TColor::clHighlightText;
  Color = TColor::clBtnFace;
  Cursor = TCursor::crCross;
  KeyPreview = true;
  DefaultMonitor = TDefaultMonitor::dmDesktop;
  Scaled = false;
  SetBounds(0, 0, 527, 275);

  tbOpacity = new TTrackBar(this, this);
  tbOpacity->SetVisible(false);
  tbOpacity->SetOrientation(TTrackBarOrientation::trVertical);
  tbOpacity->SetBounds(496, 0, 31, 275);
  tbOpacity->SetAlign(TAlign::alRight);
  tbOpacity->SetMax(255);
  tbOpacity->SetMin(50);
  tbOpacity->SetPosition(90);
  tbOpacity->TabStop = false;

  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnKeyDown = [this](TObject* Sender, uint16_t& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
  OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    FormMouseDown(Sender, Button, Shift, X, Y);
  };
  OnMouseMove = [this](TObject* Sender, TShiftState Shift, int32_t X, int32_t Y) { FormMouseMove(Sender, Shift, X, Y); };
  OnMouseUp = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    FormMouseUp(Sender, Button, Shift, X, Y);
  };
  // Attached only after SetPosition(90) above: the handler writes OpacityGrab, so an earlier hook
  // could let that starting value replace the loaded setting.
  tbOpacity->OnChange = [this](TObject* Sender) { tbOpacityChange(Sender); };
  AfterConstruction();
}

void TfrmCapture::FormShow(TObject*) {
  tbOpacity->SetPosition(OpacityGrab);
  FCapturing = false;
  FInverted = false;
  // The desktop's origin need not be 0,0: a monitor left of the primary one has negative
  // coordinates.
  SetLeft(Screen->DesktopLeft());
  SetTop(Screen->DesktopTop());
  SetHeight(Screen->DesktopHeight());
  SetWidth(Screen->DesktopWidth());
  SetAlphaBlendValue(static_cast<uint8_t>(tbOpacity->Position() & 0xFF));
}

void TfrmCapture::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
  if (Key == VK_ESCAPE) Close();
  if (Key == VK_SPACE) tbOpacity->SetVisible(!tbOpacity->Visible());
}

void TfrmCapture::FormMouseDown(TObject*, TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
  // Each press starts afresh, so a right press during a drag drops the selection, and its release
  // closes the veil without an image.
  FCapturing = false;
  if (Button == TMouseButton::mbLeft) FCapturing = true;
  if (Button == TMouseButton::mbMiddle) {
    FCapturing = true;
    FInverted = true;
  }
  if (FCapturing) {
    TPoint p;
    // The start is kept twice: FX and FY in screen coordinates for the grab, DrawStart in the
    // form's own for the hole.
    GetCursorPos(p);
    FX = p.X;
    FY = p.Y;
    DrawRect.Left = X;
    DrawRect.Top = Y;
    DrawRect.Right = DrawRect.Left;
    DrawRect.Bottom = DrawRect.Top;
    DrawStart = {X, Y};
  }
}

void TfrmCapture::FormMouseMove(TObject*, TShiftState, int32_t, int32_t) {
  TPoint p;
  GetCursorPos(p);
  if (FCapturing) {
    DrawRect = NormalizedRect(DrawStart, ScreenToOverlay(p, Left(), Top()));
    // The selection shows as a hole in the veil.
    HRGN whole = CreateRectRgn(0, 0, Width(), Height());
    HRGN hole = CreateRectRgnIndirect(DrawRect);
    CombineRgn(whole, whole, hole, RGN_DIFF);
    // The hole is already cut into whole and can go. Do not delete whole as well: once
    // SetWindowRgn succeeds, the system owns it.
    DeleteObject(hole);
    SetWindowRgn(*this, whole, false);
  }
}

void TfrmCapture::FormMouseUp(TObject*, TMouseButton Button, TShiftState, int32_t, int32_t) {
  TPoint p;
  GetCursorPos(p);
  if (Button == TMouseButton::mbRight) Close();
  if (FCapturing) {
    SetVisible(false);  // off the screen before any pixel is read
    // A release exactly on the press point grabs nothing; FImage stays empty, which
    // TfrmMain::StartCapture takes as the end of the program.
    if (p.X != FX || p.Y != FY) {
      TRect r = NormalizedRect({FX, FY}, p);
      try {
        FImage = GrabScreen(r.Left, r.Top, r.Right, r.Bottom);
      } catch (...) {
        // A hidden veil must not wait on: close, and let the error be shown.
        Close();
        throw;
      }
      // Set only after the grab has succeeded, so a failed one leaves the previous position in
      // place.
      CaptureX = r.Left;
      CaptureY = r.Top;
    }
    Close();
  }
}

void TfrmCapture::tbOpacityChange(TObject*) {
  OpacityGrab = tbOpacity->Position();
  SetAlphaBlendValue(static_cast<uint8_t>(OpacityGrab & 0xFF));
}

std::unique_ptr<TBitmap> TfrmCapture::GrabScreen(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom) {
  // Either switch asks for the negative; both together still give one.
  const uint32_t rop = (InvertColors || FInverted) ? SRCINVERT : SRCCOPY;
  return TBitmap::FromScreen(TRect{ALeft, ATop, ARight, ABottom}, rop);
}
