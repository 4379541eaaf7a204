#include "Message.h"

#include <windows.h>

namespace platform {

// A GUI program has no console to print to.
void ShowInformation(const std::u16string& title, const std::u16string& text) {
  MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()), reinterpret_cast<const wchar_t*>(title.c_str()),
              MB_OK | MB_ICONINFORMATION);
}

void ShowError(const std::u16string& title, const std::u16string& text) {
  MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()), reinterpret_cast<const wchar_t*>(title.c_str()),
              MB_OK | MB_ICONERROR);
}

bool ShownInBox() { return true; }

}  // namespace platform
