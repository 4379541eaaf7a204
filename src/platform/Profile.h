// The profile-file (INI) service and the executable's own path.
//
// On Windows these are the system's GetPrivateProfileStringW and
// WritePrivateProfileStringW; elsewhere our own reader and writer of UTF-8
// INI files, which behaves like the Windows one in everything the program
// relies on. Names and values are UTF-16 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Copies the value of `key` in `section` of `file` into `buffer`, or `def`
// when the file, the section or the key is missing. The text is cut to
// `capacity` - 1 characters and always zero-terminated (for a capacity above
// zero). Returns the number of characters delivered, the zero not counted.
uint32_t ProfileReadString(const std::u16string& section, const std::u16string& key,
                           const std::u16string& def, char16_t* buffer, uint32_t capacity,
                           const std::u16string& file);

// Sets `key` in `section` of `file` to `value`, creating the file, the
// section and the key as needed. False when the write did not happen.
bool ProfileWriteString(const std::u16string& section, const std::u16string& key,
                        const std::u16string& value, const std::u16string& file);

// Full path of the running executable.
std::u16string ExecutablePath();

// Characters that end a folder (or drive) part of a path on this platform; a
// file name's extension can only start after the last of them.
std::u16string_view PathSeparators();

}  // namespace platform
