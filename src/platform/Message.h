// Text the program shows outside its windows (--help, --version): on the
// terminal where there is one, in a message box where the program has none.
#pragma once

#include <string>

namespace platform {

void ShowInformation(const std::u16string& title, const std::u16string& text);
// The same for an error: on stderr, or in an error box.
void ShowError(const std::u16string& title, const std::u16string& text);
// Whether these show in a message box (which wraps long lines itself)
// rather than on a terminal.
bool ShownInBox();

}  // namespace platform
