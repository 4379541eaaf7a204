// The system's profile service. wchar_t is UTF-16 on Windows, so the texts
// pass straight through.
#include "Profile.h"

#include <windows.h>

namespace platform {

namespace {
const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
}  // namespace

uint32_t ProfileReadString(const std::u16string& section, const std::u16string& key,
                           const std::u16string& def, char16_t* buffer, uint32_t capacity,
                           const std::u16string& file) {
  return GetPrivateProfileStringW(W(section), W(key), W(def), reinterpret_cast<wchar_t*>(buffer),
                                  capacity, W(file));
}

bool ProfileWriteString(const std::u16string& section, const std::u16string& key,
                        const std::u16string& value, const std::u16string& file) {
  return WritePrivateProfileStringW(W(section), W(key), W(value), W(file)) != 0;
}

}  // namespace platform
