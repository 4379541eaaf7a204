// The system's profile service. wchar_t is UTF-16 on Windows, so the texts
// pass straight through.
//
// NOTE: WritePrivateProfileStringW truncates the file and writes it anew, so
// a crash or power cut during it can leave an empty file. So every write
// goes to a copy of the file beside it (a fixed name, reused after a crash),
// which is flushed and then moved over the file in one step; the system's
// service still does the formatting. A named mutex keeps two saves of one
// file from interleaving; the system releases it when a process dies. Where
// the copy cannot be made (a folder the user may not write), the file is
// written in place as the service does it.
#include "Profile.h"
#include "ProfileBatches.h"

#include <windows.h>

#include <string>

namespace platform {

namespace {

const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// Two saves of the same file share a name: the path, upper-cased and hashed.
std::wstring MutexName(const std::u16string& file) {
  std::u16string upper = file;
  if (!upper.empty()) CharUpperBuffW(reinterpret_cast<wchar_t*>(upper.data()), static_cast<DWORD>(upper.size()));
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char16_t c : upper) hash = (hash ^ c) * 1099511628211ull;
  wchar_t name[64];
  wsprintfW(name, L"Local\\Quillglass.settings.%08lx%08lx", static_cast<unsigned long>(hash >> 32),
            static_cast<unsigned long>(hash));
  return name;
}

}  // namespace

struct ProfileBatch::State {
  std::u16string file;
  std::u16string temp;    // where the writes go; the file itself when written in place
  HANDLE mutex = nullptr;
  bool refused = false;   // nothing may be written
  bool changed = false;
};

void ProfileBatch::Ender::operator()(State* state) const noexcept { delete state; }

namespace {

// Drops the service's cached copy of a file (Wine keeps one per file, and
// would otherwise trust it while the file's time stamp stays the same).
void ForgetCached(const std::u16string& file) { WritePrivateProfileStringW(nullptr, nullptr, nullptr, W(file)); }

void Prepare(ProfileBatch::State& s) {
  s.temp = s.file;
  // An empty path goes to the service as it is, which refuses it.
  if (s.file.empty()) return;

  s.mutex = CreateMutexW(nullptr, FALSE, MutexName(s.file).c_str());
  // Bounded: a stuck copy of the program costs this save, not the program's end.
  const DWORD waited = s.mutex ? WaitForSingleObject(s.mutex, 1500) : WAIT_FAILED;
  if (waited == WAIT_TIMEOUT)
    OutputDebugStringW(W(u"quillglass: " + s.file + u": another process holds the settings lock; this save is skipped\n"));
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    if (s.mutex) CloseHandle(s.mutex);
    s.mutex = nullptr;
    s.refused = true;
    return;
  }

  const DWORD attributes = GetFileAttributesW(W(s.file));
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    s.refused = true;
    return;
  }

  const std::u16string temp = ProfileTempPath(s.file);
  DeleteFileW(W(temp));  // what a killed save left
  bool copied;
  if (exists) {
    copied = CopyFileW(W(s.file), W(temp), TRUE) != 0;
  } else {
    const HANDLE h = CreateFileW(W(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    copied = h != INVALID_HANDLE_VALUE;
    if (copied) CloseHandle(h);
  }
  if (copied) {
    s.temp = temp;
    ForgetCached(temp);
  }
}

}  // namespace

std::unique_ptr<ProfileBatch::State, ProfileBatch::Ender> batches::Open(const std::u16string& file) {
  std::unique_ptr<ProfileBatch::State, ProfileBatch::Ender> s(new ProfileBatch::State);
  s->file = file;
  Prepare(*s);
  return s;
}

bool batches::Finish(ProfileBatch::State& s) noexcept {
  bool ok = !s.refused;
  if (s.temp != s.file) {
    if (ok && s.changed) {
      ForgetCached(s.temp);  // Wine writes at once; this also lets go of the file
      const HANDLE h = CreateFileW(W(s.temp), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ok = h != INVALID_HANDLE_VALUE && FlushFileBuffers(h);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      ok = ok && MoveFileExW(W(s.temp), W(s.file), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (!ok || !s.changed) DeleteFileW(W(s.temp));
  }
  if (s.mutex) {
    ReleaseMutex(s.mutex);
    CloseHandle(s.mutex);
    s.mutex = nullptr;
  }
  return ok;
}

bool ProfileForeignLink(const std::u16string&) { return false; }

std::u16string ProfileTempPath(const std::u16string& file) {
  const std::u16string path = batches::UpToZero(file);
  const size_t nameStart = path.find_last_of(u"\\/:") + 1;  // 0 without a folder
  return path.substr(0, nameStart) + u"." + path.substr(nameStart) + u".tmp";
}

uint32_t ProfileReadString(const std::u16string& section, const std::u16string& key,
                           const std::u16string& def, char16_t* buffer, uint32_t capacity,
                           const std::u16string& file) {
  const ProfileBatch::State* pending = batches::Find(file);
  const std::u16string& from = pending && pending->changed ? pending->temp : file;
  return GetPrivateProfileStringW(W(section), W(key), W(def), reinterpret_cast<wchar_t*>(buffer), capacity, W(from));
}

bool ProfileWriteString(const std::u16string& section, const std::u16string& key,
                        const std::u16string& value, const std::u16string& file) {
  try {
    return batches::Write(file, [&](ProfileBatch::State& s) {
      if (s.refused) return false;
      const bool written = WritePrivateProfileStringW(W(section), W(key), W(value), W(s.temp)) != 0;
      s.changed = s.changed || written;
      return written;
    });
  } catch (...) {
    return false;
  }
}

}  // namespace platform
