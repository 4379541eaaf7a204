/*
 * Answers questions about files, folders and the environment through the wide Win32 calls, handing
 * over UTF-16 strings by pointer cast, as wchar_t has 16 bits on Windows. A failed call comes back
 * as false or an empty string.
 */
#include "Files.h"

#include <windows.h>

#include <string>
#include <vector>

namespace platform {

namespace {
const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
}  // namespace

PathStyle NativePathStyle() { return PathStyle::Windows; }

bool FileExists(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(W(path));
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderWritable(const std::u16string& folder) {
  // NOTE: a folder's read-only attribute says nothing about who may write
  // in it (Program Files has none); only trying tells. The probe file goes
  // away when its handle closes.
  std::u16string name = folder;
  // A bare "C:" gets no backslash, so it still means the drive's current folder, not its root.
  if (!name.empty() && name.back() != u'\\' && name.back() != u'/' && name.back() != u':') name += u'\\';
  const std::wstring pid = std::to_wstring(GetCurrentProcessId());
  name += u"quillglass-write-test-" + std::u16string(pid.begin(), pid.end()) + u".tmp";
  const HANDLE h = CreateFileW(W(name), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

std::u16string EnvironmentVariable(const std::u16string& name) {
  std::vector<wchar_t> buffer(512);
  for (;;) {
    const DWORD n = GetEnvironmentVariableW(W(name), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), n);
    // When the buffer is too small, n includes the terminating null: a 600-character value gives
    // 601 here, then 600 on the next pass.
    buffer.resize(n);
  }
}

bool CreateFolders(const std::u16string& folder) {
  const DWORD attributes = GetFileAttributesW(W(folder));
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const size_t last = folder.find_last_of(u"\\/");
  // Parents come first: "C:\a\b" recurses for "C:\a", which stops there because a colon precedes
  // its separator.
  if (last != std::u16string::npos && last > 0 && folder[last - 1] != u':' &&
      !CreateFolders(folder.substr(0, last)))
    return false;
  // Another process may have made the folder since the check above; that counts as success.
  return CreateDirectoryW(W(folder), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

void Warn(const std::u16string& line) { OutputDebugStringW(W(line + u"\n")); }

}  // namespace platform
