// The selection overlay: a faint veil over the whole desktop through which the
// user drags the rectangle to pin.
#pragma once
#include <memory>

#include "Forms.h"

class TfrmCapture : public TForm {
 public:
  explicit TfrmCapture(TComponent* AOwner);

  TTrackBar* tbOpacity;

  void FormShow(TObject* Sender);
  void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void FormMouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void FormMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void tbOpacityChange(TObject* Sender);

  // The grabbed picture, or none. The overlay never frees it: whoever ran the
  // overlay takes it over.
  std::unique_ptr<TBitmap> FImage;

 private:
  std::unique_ptr<TBitmap> GrabScreen(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom);

  int32_t FX = 0;
  int32_t FY = 0;
  bool FCapturing = false;
  TRect DrawRect;
  TPoint DrawStart;
  bool FInverted = false;
};

extern TfrmCapture* frmCapture;
// Screen position of the last grabbed rectangle's left and top edges.
extern int32_t CaptureX;
extern int32_t CaptureY;
