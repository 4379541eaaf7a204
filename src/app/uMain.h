// The snapshot window: shows the picked piece of the screen over its source.
#pragma once
#include "Forms.h"

// Keeps a grabbed piece of the screen on top of other windows, where it can be dragged, faded,
// replaced or closed. The public handlers are wired up in the constructor; creation and a middle
// click both lead to StartCapture.
class TfrmMain : public TForm {
 public:
  explicit TfrmMain(TComponent* AOwner);

  TTrackBar* tbOpacity;
  TPanel* pnlCapture;
  TImage* imgCapture;

  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void pnlCaptureMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void pnlCaptureMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void tbOpacityChange(TObject* Sender);

 private:
  void StartCapture();
};

extern TfrmMain* frmMain;
