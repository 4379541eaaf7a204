// Quillglass: pins a piece of the screen in place.
#include "uCapture.h"
#include "uMain.h"

int main() {
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->CreateForm(frmMain);
  Application->CreateForm(frmCapture);
  Application->Run();
  return 0;
}
