#include "Profile.h"
#include "Utf8.h"

#include <unistd.h>

#include <string>

namespace platform {

std::u16string ExecutablePath() {
  // /proc/self/exe is the kernel's resolved path of the running image.
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return utf8::Decode(buffer);
    }
    if (buffer.size() >= (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace platform
