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

#include <windows.h>

#include <optional>
#include <string>

namespace platform {

namespace {

const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

std::u16string UpToZero(const std::u16string& s) { return s.substr(0, s.find(u'\0')); }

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
  State* outer = nullptr;
};

namespace {

ProfileBatch::State* g_open = nullptr;  // the batches open now, innermost first

ProfileBatch::State* OpenBatchOf(const std::u16string& file) {
  const std::u16string name = UpToZero(file);
  for (ProfileBatch::State* s = g_open; s; s = s->outer)
    if (s->file == name) return s;
  return nullptr;
}

// Drops the service's cached copy of a file (Wine keeps one per file, and
// would otherwise trust it while the file's time stamp stays the same).
void ForgetCached(const std::u16string& file) { WritePrivateProfileStringW(nullptr, nullptr, nullptr, W(file)); }

void Open(ProfileBatch::State& s) {
  s.temp = s.file;
  // An empty path goes to the service as it is, which refuses it.
  if (s.file.empty()) return;

  s.mutex = CreateMutexW(nullptr, FALSE, MutexName(s.file).c_str());
  const DWORD waited = s.mutex ? WaitForSingleObject(s.mutex, 30000) : WAIT_FAILED;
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

bool Finish(ProfileBatch::State& s) {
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

}  // namespace

ProfileBatch::ProfileBatch(const std::u16string& file) noexcept {
  try {
    if (OpenBatchOf(file)) return;  // the open one takes these writes too
    auto s = std::make_unique<State>();
    s->file = UpToZero(file);
    Open(*s);
    s->outer = g_open;
    g_open = s.get();
    state_ = std::move(s);
  } catch (...) {
  }
}

ProfileBatch::~ProfileBatch() { Commit(); }

bool ProfileBatch::Commit() noexcept {
  if (!state_) return true;
  for (State** p = &g_open; *p; p = &(*p)->outer) {
    if (*p == state_.get()) {
      *p = state_->outer;
      break;
    }
  }
  const bool ok = Finish(*state_);
  state_.reset();
  return ok;
}

std::u16string ProfileTempPath(const std::u16string& file) {
  const std::u16string path = UpToZero(file);
  const size_t nameStart = path.find_last_of(u"\\/:") + 1;  // 0 without a folder
  return path.substr(0, nameStart) + u"." + path.substr(nameStart) + u".tmp";
}

uint32_t ProfileReadString(const std::u16string& section, const std::u16string& key,
                           const std::u16string& def, char16_t* buffer, uint32_t capacity,
                           const std::u16string& file) {
  const ProfileBatch::State* pending = OpenBatchOf(file);
  const std::u16string& from = pending && pending->changed ? pending->temp : file;
  return GetPrivateProfileStringW(W(section), W(key), W(def), reinterpret_cast<wchar_t*>(buffer), capacity, W(from));
}

bool ProfileWriteString(const std::u16string& section, const std::u16string& key,
                        const std::u16string& value, const std::u16string& file) {
  try {
    // A write on its own is a batch of one.
    std::optional<ProfileBatch> single;
    if (!OpenBatchOf(file)) single.emplace(file);
    ProfileBatch::State* s = OpenBatchOf(file);
    if (!s) return WritePrivateProfileStringW(W(section), W(key), W(value), W(file)) != 0;
    if (s->refused) return false;
    const bool written = WritePrivateProfileStringW(W(section), W(key), W(value), W(s->temp)) != 0;
    s->changed = s->changed || written;
    const bool committed = single ? single->Commit() : true;
    return written && committed;
  } catch (...) {
    return false;
  }
}

}  // namespace platform
