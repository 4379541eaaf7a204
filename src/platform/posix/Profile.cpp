// Our own profile (INI) service, for platforms without the Windows one.
//
// It reads like GetPrivateProfileStringW in everything the program relies on,
// and writes like an editor would: only the key's line changes (or one line,
// or one section, is added) and every other byte stays as it was. A file is
// never rewritten in place; a complete new copy replaces it by rename, so a
// crash or a full disk leaves the old file whole.
#include "Profile.h"
#include "Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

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

// Where a key and its section lie in the file's bytes.
struct Location {
  bool section = false;      // the text before the first header is section ""
  size_t insertAt = 0;       // a new key goes here: after the section's last line that is not blank
  bool key = false;
  bool hasValue = false;     // the key's line has an '='
  size_t valueBegin = 0;     // the value without its surrounding blanks; for a line without
  size_t valueEnd = 0;       // '=', both are the end of the key's name
};

// Only the first section of a name and the first key of a name in it count,
// as with the Windows service.
Location Locate(std::string_view text, size_t start, std::string_view section, std::string_view key) {
  Location at;
  bool inSection = section.empty();
  if (inSection) {
    at.section = true;
    at.insertAt = start;
  }
  size_t pos = start;
  while (pos < text.size()) {
    const size_t newline = text.find('\n', pos);
    const size_t end = newline == std::string_view::npos ? text.size() : newline;
    const size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
    size_t b = pos, e = end;
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    pos = next;
    if (b == e) continue;
    if (text[b] == ';') {
      if (inSection) at.insertAt = next;
      continue;
    }

    if (text[b] == '[') {
      const size_t close = text.substr(0, e).rfind(']');
      if (close != std::string_view::npos && close > b) {
        inSection = !at.section && EqualNoCase(Trim(text.substr(b + 1, close - b - 1)), section);
        if (inSection) {
          at.section = true;
          at.insertAt = next;
        }
        continue;
      }
    }
    if (!inSection) continue;

    at.insertAt = next;
    if (at.key) continue;
    const std::string_view line = text.substr(b, e - b);
    const size_t eq = line.find('=');
    const std::string_view name = Trim(line.substr(0, eq));
    if (!EqualNoCase(name, key)) continue;
    at.key = true;
    if (eq == std::string_view::npos) {
      at.valueBegin = at.valueEnd = e;
    } else {
      at.hasValue = true;
      at.valueBegin = b + eq + 1;
      while (at.valueBegin < e && IsBlank(text[at.valueBegin])) ++at.valueBegin;
      at.valueEnd = e;
    }
  }
  return at;
}

size_t BodyStart(std::string_view text) { return text.substr(0, kBom.size()) == kBom ? kBom.size() : 0; }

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

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Puts `bytes` in place of the file at `path` (which exists when `old` is
// given) by way of a complete temporary copy in the same folder.
bool ReplaceFile(const std::string& path, std::string_view bytes, const struct stat* old) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

  std::string temp;
  int fd = -1;
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "/." + base + "." + std::to_string(getpid()) + "." + std::to_string(++counter) + ".tmp";
    // 0666 lets the umask decide a new file's permissions, as for any new file.
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = true;
  if (old) {
    // Owner first: a change of owner may clear set-id bits that fchmod then restores.
    if (fchown(fd, old->st_uid, old->st_gid) != 0) {
      // Only root may give a file away; the user's own file keeps the user anyway.
    }
    ok = fchmod(fd, old->st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; the data already is.
  const int dirfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd >= 0) {
    fsync(dirfd);
    close(dirfd);
  }
  return true;
}

}  // namespace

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

  const std::u16string_view path = UpToZero(file);
  if (!path.empty()) {
    if (const std::optional<std::string> text = ReadFile(utf8::Encode(path))) {
      const Location at = Locate(*text, BodyStart(*text), Utf8Name(section), Utf8Name(key));
      if (at.key && at.hasValue)
        value = utf8::Decode(std::string_view(*text).substr(at.valueBegin, at.valueEnd - at.valueBegin));
    }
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

    std::string path = utf8::Encode(UpToZero(file));
    if (path.empty()) return false;

    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return false;
    if (exists && !S_ISREG(st.st_mode)) return false;
    std::string bytes;
    if (exists) {
      // Replace the file a link points to, not the link.
      if (char* real = realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
      } else {
        return false;
      }
      std::optional<std::string> content = ReadFile(path);
      if (!content) return false;
      bytes = std::move(*content);
    }

    const size_t start = BodyStart(bytes);
    // New lines end the way the file's first line does; a new file gets LF.
    const size_t firstBreak = bytes.find('\n');
    const bool crlf = firstBreak != std::string::npos && firstBreak > 0 && bytes[firstBreak - 1] == '\r';
    const std::string eol = crlf ? "\r\n" : "\n";
    const Location at = Locate(bytes, start, sectionName, keyName);

    // An insertion at the end of a last line without a line break needs one first.
    auto lineBreakBefore = [&](size_t pos) { return pos > start && bytes[pos - 1] != '\n' ? eol : std::string(); };

    if (at.key && at.hasValue) {
      if (bytes.compare(at.valueBegin, at.valueEnd - at.valueBegin, text) == 0) return true;
      bytes.replace(at.valueBegin, at.valueEnd - at.valueBegin, text);
    } else if (at.key) {
      bytes.insert(at.valueEnd, "=" + text);
    } else if (at.section) {
      bytes.insert(at.insertAt, lineBreakBefore(at.insertAt) + keyName + "=" + text + eol);
    } else {
      std::string added = lineBreakBefore(bytes.size());
      // A blank line sets the new section apart from the one before it.
      std::string_view body = std::string_view(bytes).substr(start);
      if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
      const size_t lastBreak = body.rfind('\n');
      if (!Trim(lastBreak == std::string_view::npos ? body : body.substr(lastBreak + 1)).empty()) added += eol;
      added += "[" + sectionName + "]" + eol + keyName + "=" + text + eol;
      bytes += added;
    }
    return ReplaceFile(path, bytes, exists ? &st : nullptr);
  } catch (...) {
    return false;
  }
}

}  // namespace platform
