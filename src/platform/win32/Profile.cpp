// The system's profile service. wchar_t is UTF-16 on Windows, so the texts
// pass straight through.
//
// NOTE: WritePrivateProfileStringW truncates the file and writes it anew, so
// a crash or power cut during it can leave an empty file. So every write
// goes to a copy of the file beside it (a fixed name, made afresh by each
// save; what a killed save left there is removed only when it is plainly
// ours), which is flushed and then moved over the file in one step; the system's
// service still does the formatting. A named mutex keeps two saves of one
// file from interleaving; the system releases it when a process dies. Where
// the copy cannot be made (a folder the user may not write), the file is
// written in place as the service does it.
#include "Profile.h"
#include "ProfileBatches.h"

#include <windows.h>
#include <aclapi.h>

#include <iterator>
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

void Say(const std::u16string& file, const std::u16string& what) {
  OutputDebugStringW(W(u"quillglass: " + file + u": " + what + u"\n"));
}

std::u16string FromW(const wchar_t* s, size_t n) { return std::u16string(reinterpret_cast<const char16_t*>(s), n); }

// The path the system gives for an open file, in the form it was named in
// (no \\?\ prefix). Empty when it cannot be told.
std::u16string FinalPath(HANDLE h) {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleW(h, buffer, static_cast<DWORD>(std::size(buffer)), FILE_NAME_NORMALIZED);
  if (n == 0 || n >= std::size(buffer)) return {};
  std::u16string path = FromW(buffer, n);
  if (path.rfind(u"\\\\?\\UNC\\", 0) == 0) return u"\\\\" + path.substr(8);
  if (path.rfind(u"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

std::u16string FullPath(const std::u16string& path) {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(W(path), static_cast<DWORD>(std::size(buffer)), buffer, nullptr);
  if (n == 0 || n >= std::size(buffer)) return path;
  return FromW(buffer, n);
}

bool SamePath(const std::u16string& a, const std::u16string& b) {
  return CompareStringOrdinal(W(a), static_cast<int>(a.size()), W(b), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The settings file that a save writes: a symbolic link (or a junction on
// the way) is written through, to the file it names, as editors do; the
// link stays. A file that does not exist yet is written where it is named.
std::u16string WrittenFile(const std::u16string& file) {
  const HANDLE h = CreateFileW(W(file), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return file;
  const std::u16string final = FinalPath(h);
  CloseHandle(h);
  return final.empty() || SamePath(final, FullPath(file)) ? file : final;
}

bool IsCurrentUser(PSID owner) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  alignas(TOKEN_USER) unsigned char buffer[512];
  DWORD n = 0;
  const bool same = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &n) &&
                    EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, owner);
  CloseHandle(token);
  return same;
}

// What is at the temporary name before this save makes its copy: nothing,
// a copy that a killed save of ours left (a plain file of the user's own,
// reached by that very name: no link, no junction, no second name), which
// is removed through the handle that was checked, or something else, which
// is left alone.
enum class AtTemp { Nothing, Removed, Foreign };

AtTemp ClearTemp(const std::u16string& temp) {
  // The link itself where the system can open links (Windows); Wine follows
  // them, and then the file's own path tells them apart.
  const HANDLE h = CreateFileW(W(temp), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A link to nothing is not seen here, but a new file cannot be made
    // there either (MakeCopy tells).
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? AtTemp::Nothing : AtTemp::Foreign;
  }
  bool ours = false;
  BY_HANDLE_FILE_INFORMATION info {};
  if (GetFileInformationByHandle(h, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) &&
      info.nNumberOfLinks == 1 && SamePath(FinalPath(h), FullPath(temp))) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) ==
        ERROR_SUCCESS) {
      ours = owner && IsCurrentUser(owner);
      LocalFree(sd);
    }
  }
  FILE_DISPOSITION_INFO remove {TRUE};
  const bool removed = ours && SetFileInformationByHandle(h, FileDispositionInfo, &remove, sizeof remove);
  CloseHandle(h);
  return removed ? AtTemp::Removed : AtTemp::Foreign;
}

// A fresh copy of `from` at `temp`, made here and now (CREATE_NEW: never
// anything that was there before), with the attributes it is to keep.
// `from` empty: a new, empty copy.
bool MakeCopy(const std::u16string& from, DWORD attributes, const std::u16string& temp, DWORD& error) {
  const HANDLE out = CreateFileW(W(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  bool ok = true;
  if (!from.empty()) {
    const HANDLE in = CreateFileW(W(from), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ok = in != INVALID_HANDLE_VALUE;
    char chunk[65536];
    DWORD n = 0;
    while (ok && (ok = ReadFile(in, chunk, sizeof chunk, &n, nullptr)) && n > 0) {
      DWORD written = 0;
      ok = WriteFile(out, chunk, n, &written, nullptr) && written == n;
    }
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  }
  CloseHandle(out);
  if (!ok) {
    DeleteFileW(W(temp));  // ours: made above
    error = ERROR_READ_FAULT;
  }
  return ok;
}

void Prepare(ProfileBatch::State& s) {
  // An empty path goes to the service as it is, which refuses it.
  if (s.file.empty()) {
    s.temp = s.file;
    return;
  }
  s.file = WrittenFile(s.file);
  s.temp = s.file;

  s.mutex = CreateMutexW(nullptr, FALSE, MutexName(s.file).c_str());
  // Bounded: a stuck copy of the program costs this save, not the program's end.
  const DWORD waited = s.mutex ? WaitForSingleObject(s.mutex, 1500) : WAIT_FAILED;
  if (waited == WAIT_TIMEOUT) Say(s.file, u"another process holds the settings lock; this save is skipped");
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
  DWORD error = ERROR_SUCCESS;
  const AtTemp at = ClearTemp(temp);
  // The file keeps its hidden, system and archive marks, as a copy of it would.
  const DWORD kept = exists ? attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)
                            : 0;
  if (at != AtTemp::Foreign && MakeCopy(exists ? s.file : u"", kept ? kept : FILE_ATTRIBUTE_NORMAL, temp, error)) {
    s.temp = temp;
    ForgetCached(temp);
  } else if (at == AtTemp::Foreign || error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
    // Whatever is there is somebody else's: not removed, not written through.
    Say(temp, u"is in the way of the save's temporary copy and is not the program's own; this save is skipped");
    s.refused = true;
  } else if (error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT) {
    // No room for the copy (a full disk), or it could not be written whole:
    // the file is not rewritten in place, where a crash midway would tear it.
    Say(s.file, u"could not be copied for the save (is the disk full?); this save is skipped");
    s.refused = true;
  }
  // Otherwise (a folder the user may not write) the file is written in place.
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
