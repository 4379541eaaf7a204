/*
 * Runs the pinned snapshot's window. Construction wires the controls and leads into FormCreate,
 * which loads the settings and at once runs the veil as a modal form. A grabbed picture then sizes
 * this window, which is placed by the CaptureX and CaptureY globals so that the picture covers its
 * source. A middle click repeats the same capture, while the slider, toggled by Space, drives the
 * window's alpha.
 */
#include "uMain.h"

#include <exception>

#include "Clipboard.h"
#include "Placement.h"
#include "WinApi.h"
#include "uCapture.h"
#include "uOptions.h"

TfrmMain* frmMain = nullptr;

TfrmMain::TfrmMain(TComponent* AOwner) : TForm(AOwner) {
  Caption = "Quillglass - pinned snapshot";
  FormStyle = TFormStyle::fsStayOnTop;
  AlphaBlend = true;
  KeyPreview = true;
  Color = TColor::clBtnFace;
  UseMainIcon = true;
  SetBounds(0, 0, 367, 92);

  tbOpacity = new TTrackBar(this, this);
  tbOpacity->SetVisible(false);
  tbOpacity->SetBounds(0, 47, 367, 45);
  tbOpacity->SetAlign(TAlign::alBottom);
  tbOpacity->SetMax(255);
  // From 50 to 255 the position fits a byte, so the 0xFF masks below change nothing, and the pin
  // cannot fade out entirely.
  tbOpacity->SetMin(50);
  tbOpacity->SetPosition(200);
  tbOpacity->TabStop = false;

  pnlCapture = new TPanel(this, this);
  pnlCapture->SetBounds(0, 0, 367, 47);
  pnlCapture->SetAlign(TAlign::alClient);
  pnlCapture->SetCaption("Quillglass: middle-click to pin again");

  imgCapture = new TImage(this, pnlCapture);
  imgCapture->SetBounds(1, 1, 365, 45);
  imgCapture->SetAlign(TAlign::alClient);

  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  OnKeyDown = [this](TObject* Sender, uint16_t& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
  tbOpacity->OnChange = [this](TObject* Sender) { tbOpacityChange(Sender); };
  pnlCapture->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    pnlCaptureMouseDown(Sender, Button, Shift, X, Y);
  };
  pnlCapture->OnMouseUp = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    pnlCaptureMouseUp(Sender, Button, Shift, X, Y);
  };
  // The image fills the panel, so clicks on the picture land on it and need the same handlers.
  imgCapture->OnMouseDown = pnlCapture->OnMouseDown;
  imgCapture->OnMouseUp = pnlCapture->OnMouseUp;
  // Comes last because FormCreate uses the controls built above and already starts a capture.
  AfterConstruction();
}

void TfrmMain::FormCreate(TObject*) {
  LoadOptions();
  tbOpacity->SetPosition(OpacityImage);
  // Set directly too, so the alpha does not depend on SetPosition raising OnChange.
  SetAlphaBlendValue(static_cast<uint8_t>(tbOpacity->Position() & 0xFF));
  StartCapture();
}

void TfrmMain::FormClose(TObject*, TCloseAction&) {
  if (AutoSave) SaveOptions();
}

// Ends the program when the veil yields no picture, so giving up a repeated capture does not bring
// the old pin back.
void TfrmMain::StartCapture() {
  imgCapture->Picture().Assign(nullptr);
  SetVisible(false);
  tbOpacity->SetVisible(false);
  bool captured = false;
  TfrmCapture* overlay = nullptr;
  // Held until the overlay is deleted and the window's fate settled, then rethrown.
  std::exception_ptr error;
  try {
    overlay = new TfrmCapture(nullptr);
    overlay->ShowModal();
    if (overlay->FImage) {
      captured = true;
      imgCapture->Picture().SetBitmap(*overlay->FImage);
      // With a border of 1, a 300x200 picture gives a 302x202 client area; grabbed at (100, 50),
      // its window goes to (99, 49).
      TPoint size = SnapshotClientSize(overlay->FImage->Width(), overlay->FImage->Height(),
                                       {GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER)});
      SetClientWidth(size.X);
      SetClientHeight(size.Y);
      BringToFront();
    }
  } catch (...) {
    error = std::current_exception();
  }
  // Clean-up, on every way out.
  if (overlay) overlay->FImage.reset();
  delete overlay;
  if (captured) {
    TPoint origin = SnapshotOrigin(CaptureX, CaptureY, {GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER)});
    SetVisible(true);  // shown first, then moved to its place
    SetLeft(origin.X);
    SetTop(origin.Y);
  } else {
    // Nothing to show: end, also after an error, rather than run on unseen.
    Application->Terminate();
  }
  if (error) std::rethrow_exception(error);
}

void TfrmMain::FormKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
  if (Key == VK_ESCAPE) Close();
  // The picture as pinned (plain or negative), without the frame; the pin
  // stays. Plain C, Alt+Ctrl+C (AltGr on some layouts) do nothing.
  if (Key == 'C' && (Shift & ssCtrl) && !(Shift & ssAlt)) Clipboard()->Assign(imgCapture->Picture());
  if (Key == VK_SPACE) {
    // Toggled first, so the test below sees the new state. The client height changes by the
    // slider's own, leaving the picture's area as it was: 202 becomes 247 with a slider of 45.
    tbOpacity->SetVisible(!tbOpacity->Visible());
    if (tbOpacity->Visible())
      SetClientHeight(ClientHeight() + tbOpacity->Height());
    else
      SetClientHeight(ClientHeight() - tbOpacity->Height());
  }
}

void TfrmMain::pnlCaptureMouseDown(TObject*, TMouseButton Button, TShiftState, int32_t, int32_t) {
  if (Button == TMouseButton::mbLeft) {
    if (ReleaseCapture()) Perform(WM_SYSCOMMAND, SC_MOVE | 2, 0);  // 2: as if the caption were dragged
  }
}

void TfrmMain::pnlCaptureMouseUp(TObject*, TMouseButton Button, TShiftState, int32_t, int32_t) {
  if (Button == TMouseButton::mbMiddle) {
    // The mouse is let go first, as the veil needs it for its own drag.
    if (ReleaseCapture()) StartCapture();
  }
  if (Button == TMouseButton::mbRight) Close();
}

void TfrmMain::tbOpacityChange(TObject*) { SetAlphaBlendValue(static_cast<uint8_t>(tbOpacity->Position() & 0xFF)); }
