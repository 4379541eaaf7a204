// The veil's claim in the session: a named mutex, open while the veil is
// up. The system closes it when its holder ends, so a copy that dies leaves
// no claim behind.
#include "Win32.h"  // first: see Win32.h

namespace {

constexpr const wchar_t* kVeilMutex = L"Local\\Quillglass.Veil";
HANDLE gClaim = nullptr;

}  // namespace

namespace win32 {

bool Win32Platform::TakeVeilClaim() {
  if (gClaim) return true;
  HANDLE h = ::CreateMutexW(nullptr, FALSE, kVeilMutex);
  if (!h) return true;  // no claim to be had: better a second veil than none
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(h);
    return false;
  }
  gClaim = h;
  return true;
}

void Win32Platform::DropVeilClaim() {
  if (!gClaim) return;
  ::CloseHandle(gClaim);
  gClaim = nullptr;
}

bool Win32Platform::VeilClaimedElsewhere() {
  if (gClaim) return false;
  HANDLE h = ::OpenMutexW(SYNCHRONIZE, FALSE, kVeilMutex);
  if (!h) return false;
  ::CloseHandle(h);
  return true;
}

}  // namespace win32
