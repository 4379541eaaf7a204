// What both settings fuzz targets share: a file of their own to hold each
// input, the names an input's text holds, and a failure that stops the run.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Stops the run with the input kept (libFuzzer saves it as a crash).
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

// A folder of this process's own, made once and removed at the end of the
// run; the file in it is written anew for each input.
inline const std::string& FilePath() {
  static std::string folder;
  static const std::string path = [] {
    char pattern[] = "/tmp/qg-fuzz.XXXXXX";
    if (!mkdtemp(pattern)) Fail("no temporary folder");
    folder = pattern;
    std::atexit([] {
      // A save renames its copy over the file: the file is all there is.
      unlink((folder + "/fuzz.ini").c_str());
      rmdir(folder.c_str());
    });
    return folder + "/fuzz.ini";
  }();
  return path;
}

inline void WriteFile(std::string_view bytes) {
  const int fd = open(FilePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot write the input's file");
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) Fail("cannot write the input's file");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  close(fd);
}

inline std::string ReadFile() {
  std::string bytes;
  const int fd = open(FilePath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

inline bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a'; }

// A name as a request sees it: up to a zero, without the blanks around it.
inline std::string AsRequested(std::string_view s) {
  s = s.substr(0, s.find('\0'));
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

inline std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Section and key names found in the text, read the plain way: "[name]" lines
// and what comes before a line's '='. A UTF-16 file's ASCII is seen too.
// Found names are added to `sections` and `keys`, up to a bound each.
inline void NamesIn(std::string_view bytes, std::vector<std::string>& sections, std::vector<std::string>& keys,
                    size_t bound) {
  std::string text;
  if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
    const size_t low = bytes[0] == '\xFF' ? 2 : 3;
    for (size_t i = low; i < bytes.size(); i += 2) text += bytes[i];
  } else {
    text = bytes;
  }
  auto add = [bound](std::vector<std::string>& names, const std::string& name) {
    if (names.size() >= bound) return;
    for (const std::string& n : names)
      if (Lower(n) == Lower(name)) return;
    names.push_back(name);
  };
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t brk = text.find_first_of("\r\n", pos);
    const std::string_view line =
        std::string_view(text).substr(pos, brk == std::string::npos ? std::string::npos : brk - pos);
    pos = brk == std::string::npos ? text.size() + 1 : brk + 1;
    const std::string trimmed = AsRequested(line);
    if (trimmed.empty()) continue;
    const size_t close = trimmed.rfind(']');
    if (trimmed[0] == '[' && close != std::string::npos && close > 0) {
      add(sections, AsRequested(std::string_view(trimmed).substr(1, close - 1)));
    } else {
      add(keys, AsRequested(std::string_view(trimmed).substr(0, trimmed.find('='))));
    }
  }
}

}  // namespace fuzz
