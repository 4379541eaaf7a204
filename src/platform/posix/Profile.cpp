// Our own profile (INI) service, for platforms without the Windows one.
//
// It reads like GetPrivateProfileStringW in everything the program relies on
// (UTF-8, with or without its byte-order mark, and UTF-16 with one; LF, CRLF
// or CR line ends; a zero ends a value), and writes like an editor would:
// only the key's line changes (or one line, or one section, is added) and
// every other byte stays as it was, in the file's own encoding.
//
// A save works on the file's text in memory and replaces the file once: the
// new content goes to a fresh temporary file beside the file (mkstemp, so
// nobody else can have planted it), is flushed, and is renamed over the
// file. Saves of one file take turns on a lock of its folder, waited for a
// bounded time; a copy of ours left by a killed save is removed by the next
// save. Where the folder cannot take that copy but the file itself is
// writable, the file is written in place and flushed, as Windows does. A file without any write permission bit is read-only, for root too,
// as Windows' read-only attribute is for an administrator.
#include "Profile.h"
#include "ProfileBatches.h"
#include "Utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// NOTE: the Windows service also counts ^Z, the old DOS end-of-file mark, as blank.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// The Windows API takes zero-terminated strings: anything after a zero is not seen.
std::u16string_view UpToZero(const std::u16string& s) {
  const std::u16string_view v(s);
  return v.substr(0, v.find(u'\0'));
}

std::string Utf8Name(const std::u16string& s) { return std::string(Trim(utf8::Encode(UpToZero(s)))); }

// ---- The file's text ----

enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };

// A file's text as UTF-8 without its byte-order mark, and how the file stores it.
struct Document {
  std::string text;
  Encoding encoding = Encoding::Utf8;
};

Document FromBytes(std::string bytes) {
  Document doc;
  const auto startsWith = [&](std::string_view prefix) { return std::string_view(bytes).substr(0, prefix.size()) == prefix; };
  if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
    const bool le = bytes[0] == '\xFF';
    std::u16string wide;
    wide.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      wide.push_back(static_cast<char16_t>(le ? (a | b << 8) : (a << 8 | b)));
    }
    doc.text = utf8::Encode(wide);
    doc.encoding = le ? Encoding::Utf16Le : Encoding::Utf16Be;
  } else if (startsWith(kUtf8Bom)) {
    doc.text = bytes.substr(kUtf8Bom.size());
    doc.encoding = Encoding::Utf8Bom;
  } else {
    doc.text = std::move(bytes);
  }
  return doc;
}

std::string ToBytes(const Document& doc) {
  switch (doc.encoding) {
    case Encoding::Utf8:
      return doc.text;
    case Encoding::Utf8Bom:
      return std::string(kUtf8Bom) + doc.text;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
      const bool le = doc.encoding == Encoding::Utf16Le;
      std::string bytes = le ? "\xFF\xFE" : "\xFE\xFF";
      for (const char16_t c : utf8::Decode(doc.text)) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        bytes += le ? lo : hi;
        bytes += le ? hi : lo;
      }
      return bytes;
    }
  }
  return doc.text;
}

// One line: [begin, end) without its line break; the next line starts at
// `next`. LF, CRLF and a lone CR all end a line, as for the Windows service.
struct Line {
  size_t begin, end, next;
};

Line LineAt(std::string_view text, size_t pos) {
  const size_t brk = text.find_first_of("\r\n", pos);
  if (brk == std::string_view::npos) return {pos, text.size(), text.size()};
  const bool crlf = text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n';
  return {pos, brk, brk + (crlf ? 2 : 1)};
}

// Where a key and its section lie in the text.
struct Location {
  bool section = false;      // the text before the first header is section ""
  size_t insertAt = 0;       // a new key goes here: after the section's last line that is not blank
  bool key = false;
  bool hasValue = false;     // the key's line has an '='
  size_t valueBegin = 0;     // the value without its surrounding blanks; for a line without
  size_t valueEnd = 0;       // '=', both are the end of the key's name
  size_t readEnd = 0;        // what a read delivers ends here: a zero ends the value
};

// Only the first section of a name and the first key of a name in it count,
// as with the Windows service.
Location Locate(std::string_view text, std::string_view section, std::string_view key) {
  Location at;
  bool inSection = section.empty();
  if (inSection) at.section = true;
  size_t pos = 0;
  while (pos < text.size()) {
    const Line line = LineAt(text, pos);
    size_t b = line.begin, e = line.end;
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    pos = line.next;
    if (b == e) continue;
    if (text[b] == ';') {
      if (inSection) at.insertAt = line.next;
      continue;
    }

    if (text[b] == '[') {
      const size_t close = text.substr(0, e).rfind(']');
      if (close != std::string_view::npos && close > b) {
        inSection = !at.section && EqualNoCase(Trim(text.substr(b + 1, close - b - 1)), section);
        if (inSection) {
          at.section = true;
          at.insertAt = line.next;
        }
        continue;
      }
    }
    if (!inSection) continue;

    at.insertAt = line.next;
    if (at.key) continue;
    const std::string_view content = text.substr(b, e - b);
    const size_t eq = content.find('=');
    if (!EqualNoCase(Trim(content.substr(0, eq)), key)) continue;
    at.key = true;
    if (eq == std::string_view::npos) {
      at.valueBegin = at.valueEnd = at.readEnd = e;
    } else {
      at.hasValue = true;
      at.valueBegin = b + eq + 1;
      while (at.valueBegin < e && IsBlank(text[at.valueBegin])) ++at.valueBegin;
      at.valueEnd = e;
      at.readEnd = std::min(e, text.find('\0', at.valueBegin));
      while (at.readEnd > at.valueBegin && IsBlank(text[at.readEnd - 1])) --at.readEnd;
    }
  }
  return at;
}

// Sets the key in the text; false when the text did not change.
bool SetValue(std::string& text, const std::string& section, const std::string& key, const std::string& value) {
  // New lines end the way the file's first line does; a new file gets LF.
  const Line first = LineAt(text, 0);
  const std::string eol = first.end == text.size() ? "\n" : text.substr(first.end, first.next - first.end);
  const Location at = Locate(text, section, key);

  // An insertion at the end of a last line without a line break needs one first.
  auto lineBreakBefore = [&](size_t pos) {
    return pos > 0 && text[pos - 1] != '\n' && text[pos - 1] != '\r' ? eol : std::string();
  };

  if (at.key && at.hasValue) {
    if (text.compare(at.valueBegin, at.valueEnd - at.valueBegin, value) == 0) return false;
    text.replace(at.valueBegin, at.valueEnd - at.valueBegin, value);
  } else if (at.key) {
    text.insert(at.valueEnd, "=" + value);
  } else if (at.section) {
    text.insert(at.insertAt, lineBreakBefore(at.insertAt) + key + "=" + value + eol);
  } else {
    std::string added = lineBreakBefore(text.size());
    // A blank line sets the new section apart from the one before it.
    std::string_view body = text;
    if (body.ends_with("\r\n")) {
      body.remove_suffix(2);
    } else if (body.ends_with('\n') || body.ends_with('\r')) {
      body.remove_suffix(1);
    }
    const size_t lastBreak = body.find_last_of("\r\n");
    if (!Trim(lastBreak == std::string_view::npos ? body : body.substr(lastBreak + 1)).empty()) added += eol;
    added += "[" + section + "]" + eol + key + "=" + value + eol;
    text += added;
  }
  return true;
}

// ---- Files ----

// The whole content of a regular file; nothing for a missing file or anything else.
std::optional<std::string> ReadFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string bytes;
    char chunk[65536];
    for (;;) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n > 0) {
        bytes.append(chunk, static_cast<size_t>(n));
      } else if (n == 0) {
        content = std::move(bytes);
        break;
      } else if (errno != EINTR) {
        break;
      }
    }
  }
  close(fd);
  return content;
}

bool WriteAllAt(int fd, std::string_view bytes) {
  off_t offset = 0;
  while (!bytes.empty()) {
    const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += n;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

mode_t CurrentUmask() {
  // The program is single-threaded; nothing else creates a file meanwhile.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// A symbolic link that another user made (not the running user, not root):
// whoever can write the settings folder could make the program read, or
// write, a file of their choosing. Such a link is neither read nor written
// through.
bool IsForeignLink(const std::string& path) {
  struct stat link {};
  return lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != geteuid() && link.st_uid != 0;
}

// Read-only as Windows' attribute is: no write bit at all stops everyone;
// otherwise the user needs the permission.
bool ReadOnly(const std::string& path, const struct stat& st) {
  return (st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

}  // namespace

// ---- Batches ----

struct ProfileBatch::State {
  std::u16string name;   // the file as the caller named it
  std::string path;      // the file itself, our own link to it resolved
  bool refused = false;  // nothing may be written
  bool exists = false;
  struct stat st {};
  Document doc;
  bool changed = false;
  int lockFd = -1;       // the folder, or the file itself where the folder cannot be opened
  sigset_t mask {};      // the signal mask to restore when the batch ends
  bool masked = false;
};

void ProfileBatch::Ender::operator()(State* state) const noexcept { delete state; }

namespace {

// How long a save waits for another one (or for whoever else holds the
// lock) before it gives up: the program closes after its save and must end.
constexpr int kLockWaitMs = 1500;

// The signals that end the program. A save holds them back, so that one of
// them ends the program before the save puts anything in place or after it
// is complete, never with a temporary copy left.
sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

bool EndingSignalPending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    if (sigismember(&pending, sig) == 1) return true;
  return false;
}

void Say(const std::string& path, const char* what) { std::fprintf(stderr, "quillglass: %s: %s\n", path.c_str(), what); }

// The lock that makes saves of one file take turns: on the file's folder,
// which nobody can plant or leave behind. Bounded: a lock that is not freed
// in time (a stuck copy of the program, someone else's process) costs this
// save, not the program's end.
bool Lock(ProfileBatch::State& s) {
  int fd = open(FolderOf(s.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fd = open(s.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  for (int waited = 0;; waited += 10) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // A file system without flock: saves then just do not take turns.
      break;
    }
    if (EndingSignalPending()) {
      close(fd);
      return false;
    }
    if (waited >= kLockWaitMs) {
      Say(s.path, "another process holds the settings lock; this save is skipped");
      close(fd);
      return false;
    }
    usleep(10000);
  }
  s.lockFd = fd;
  return true;
}

std::string TempPrefix(const std::string& path) {
  const size_t nameStart = path.rfind('/') + 1;  // 0 without a folder
  return path.substr(0, nameStart) + "." + path.substr(nameStart) + ".tmp";
}

// Temporary copies of ours that a killed save left: regular files, ours,
// with our name. Anything else of that name is somebody else's and stays.
void RemoveOurLeftovers(const std::string& path) {
  const std::string prefix = TempPrefix(path);
  const std::string namePrefix = prefix.substr(prefix.rfind('/') + 1) + "-";
  DIR* dir = opendir(FolderOf(path).c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != namePrefix.size() + 6 || name.compare(0, namePrefix.size(), namePrefix) != 0) continue;
    const std::string full = FolderOf(path) + "/" + name;
    struct stat st {};
    if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) unlink(full.c_str());
  }
  closedir(dir);
}

// Where the save goes. A settings file that is a symbolic link is written
// through, to the file it names, as editors do, when the link is the user's
// own (or root's); a link someone else made is not followed.
bool Resolve(ProfileBatch::State& s) {
  struct stat link {};
  if (lstat(s.path.c_str(), &link) != 0) return errno == ENOENT;
  if (!S_ISLNK(link.st_mode)) return true;
  if (IsForeignLink(s.path)) {
    Say(s.path, "is a symbolic link that belongs to another user; not followed, this save is skipped");
    return false;
  }
  char* real = realpath(s.path.c_str(), nullptr);
  if (!real) {
    Say(s.path, "is a symbolic link to nothing; this save is skipped");
    return false;
  }
  s.path = real;
  std::free(real);
  return true;
}

void Prepare(ProfileBatch::State& s) {
  s.refused = true;
  s.path = utf8::Encode(s.name);
  if (s.path.empty()) return;
  const sigset_t ending = EndingSignals();
  s.masked = pthread_sigmask(SIG_BLOCK, &ending, &s.mask) == 0;
  if (!Resolve(s) || !Lock(s)) return;
  RemoveOurLeftovers(s.path);

  // Another save may have made or changed the file while we waited.
  s.exists = lstat(s.path.c_str(), &s.st) == 0;
  if (!s.exists) {
    if (errno != ENOENT) return;
  } else {
    if (!S_ISREG(s.st.st_mode) || ReadOnly(s.path, s.st)) return;
    std::optional<std::string> bytes = ReadFile(s.path);
    if (!bytes) return;
    s.doc = FromBytes(std::move(*bytes));
  }
  s.refused = false;
}

bool WriteInPlace(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && WriteAllAt(fd, bytes) &&
                  ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
  close(fd);
  return ok;
}

// The new content goes to a fresh file that only we can have made (mkstemp:
// a new name, O_EXCL, never a link), which then replaces the file.
bool Replace(ProfileBatch::State& s, std::string_view bytes) {
  std::string temp = TempPrefix(s.path) + "-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    // A folder the user may not write: the file itself, in place, as Windows does.
    if (s.exists && (errno == EACCES || errno == EPERM || errno == EROFS)) return WriteInPlace(s.path, bytes);
    return false;
  }
  bool ok = true;
  if (s.exists) {
    // Owner first: a change of owner may clear set-id bits that fchmod then restores.
    if (fchown(fd, s.st.st_uid, s.st.st_gid) != 0) {
      // Only root may give a file away; the user's own file keeps the user anyway.
    }
    ok = fchmod(fd, s.st.st_mode & 07777) == 0;
  } else {
    ok = fchmod(fd, 0666 & ~CurrentUmask()) == 0;
  }
  ok = ok && WriteAllAt(fd, bytes) && fsync(fd) == 0;
  close(fd);
  // A signal that came meanwhile ends the program with the file as it was.
  ok = ok && !EndingSignalPending() && rename(temp.c_str(), s.path.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; the data already is.
  const int dirfd = open(FolderOf(s.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd >= 0) {
    fsync(dirfd);
    close(dirfd);
  }
  return true;
}

}  // namespace

std::unique_ptr<ProfileBatch::State, ProfileBatch::Ender> batches::Open(const std::u16string& file) {
  std::unique_ptr<ProfileBatch::State, ProfileBatch::Ender> s(new ProfileBatch::State);
  s->name = file;
  Prepare(*s);
  return s;
}

bool batches::Finish(ProfileBatch::State& s) noexcept {
  bool ok = !s.refused;
  if (ok && s.changed) {
    try {
      ok = Replace(s, ToBytes(s.doc));
    } catch (...) {
      ok = false;
    }
  }
  if (s.lockFd >= 0) close(s.lockFd);
  s.lockFd = -1;
  // A signal held back meanwhile is delivered now.
  if (s.masked) pthread_sigmask(SIG_SETMASK, &s.mask, nullptr);
  s.masked = false;
  return ok;
}

bool ProfileForeignLink(const std::u16string& file) { return IsForeignLink(utf8::Encode(UpToZero(file))); }

std::u16string ProfileTempPath(const std::u16string& file) {
  return utf8::Decode(TempPrefix(utf8::Encode(UpToZero(file))));
}

// ---- The two requests ----

uint32_t ProfileReadString(const std::u16string& section, const std::u16string& key,
                           const std::u16string& def, char16_t* buffer, uint32_t capacity,
                           const std::u16string& file) {
  if (!buffer || capacity == 0) return 0;

  // NOTE: the Windows service drops trailing spaces from the default (all but
  // the first character of an all-blank one).
  std::u16string value(UpToZero(def));
  size_t keep = value.size();
  while (keep > 1 && value[keep - 1] == u' ') --keep;
  value.resize(keep);

  std::optional<Document> doc;
  if (const ProfileBatch::State* pending = batches::Find(file); pending && pending->changed) {
    doc = pending->doc;
  } else if (const std::u16string_view path = UpToZero(file); !path.empty()) {
    const std::string name = utf8::Encode(path);
    if (!IsForeignLink(name))
      if (std::optional<std::string> bytes = ReadFile(name)) doc = FromBytes(std::move(*bytes));
  }
  if (doc) {
    const Location at = Locate(doc->text, Utf8Name(section), Utf8Name(key));
    if (at.key && at.hasValue)
      value = utf8::Decode(std::string_view(doc->text).substr(at.valueBegin, at.readEnd - at.valueBegin));
  }

  // One pair of matching quotes around the value (or the default) is not part of it.
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);

  const size_t n = std::min<size_t>(value.size(), capacity - 1);
  std::copy_n(value.data(), n, buffer);
  buffer[n] = u'\0';
  return static_cast<uint32_t>(n);
}

bool ProfileWriteString(const std::u16string& section, const std::u16string& key,
                        const std::u16string& value, const std::u16string& file) {
  try {
    const std::string sectionName = Utf8Name(section);
    const std::string keyName = Utf8Name(key);
    // Leading blanks would be lost on reading anyway; the Windows service drops them too.
    const std::string text = std::string(TrimLeft(utf8::Encode(UpToZero(value))));
    // A line break would add lines of its own to the file.
    for (const std::string* s : {&sectionName, &keyName, &text})
      if (s->find_first_of("\r\n") != std::string::npos) return false;

    return batches::Write(file, [&](ProfileBatch::State& s) {
      if (s.refused) return false;
      if (SetValue(s.doc.text, sectionName, keyName, text)) s.changed = true;
      return true;
    });
  } catch (...) {
    return false;
  }
}

}  // namespace platform
