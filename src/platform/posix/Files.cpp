/*
 * Puts file, environment and stderr calls behind UTF-16 strings, encoding to UTF-8 on the way in
 * and decoding on the way out. A failed system call shows as false or an empty string.
 */
#include "Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "Utf8.h"

namespace platform {

PathStyle NativePathStyle() { return PathStyle::Posix; }

// stat follows links, so a dangling link counts as missing.
bool FileExists(const std::u16string& path) {
  struct stat st;
  return stat(utf8::Encode(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderWritable(const std::u16string& folder) {
  // The real user's permission, the read-only mount included; root may
  // write anywhere.
  return access(utf8::Encode(folder).c_str(), W_OK | X_OK) == 0;
}

std::u16string EnvironmentVariable(const std::u16string& name) {
  const char* value = std::getenv(utf8::Encode(name).c_str());
  // Unset and empty look the same to the caller.
  return value ? utf8::Decode(value) : std::u16string();
}

bool CreateFolders(const std::u16string& folder) {
  const std::string path = utf8::Encode(folder);
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = path.find_last_of('/');
  // Parents come first: "/a/b" makes "/a" before itself. The recursion ends at an existing path,
  // below the root, or at a name without a slash.
  if (slash != std::string::npos && slash > 0 && !CreateFolders(utf8::Decode(path.substr(0, slash)))) return false;
  // 0700: configuration folders are the user's alone.
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

void Warn(const std::u16string& line) {
  const std::string bytes = utf8::Encode(line) + "\n";
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
