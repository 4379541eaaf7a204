/*
 * Hands a picture's bitmap to the running backend for the system clipboard, through one shared
 * TClipboard.
 */
#include "Clipboard.h"

void TClipboard::Assign(const TPicture& Source) {
  const TBitmap* bitmap = Source.Bitmap();
  if (!bitmap || !bitmap->Impl()) return;
  backend::Active().CopyToClipboard(*bitmap->Impl(), bitmap->Width(), bitmap->Height());
}

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}
