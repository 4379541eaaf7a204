/*
 * Prints messages as UTF-8, information to stdout and errors to stderr, dropping the title and
 * flushing at once.
 */
#include "Message.h"

#include <cstdio>

#include "Utf8.h"

namespace platform {

void ShowInformation(const std::u16string& /*title*/, const std::u16string& text) {
  const std::string bytes = utf8::Encode(text);
  // Written by length, so a zero inside the text does not cut it; no line break is added.
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void ShowError(const std::u16string& /*title*/, const std::u16string& text) {
  const std::string bytes = utf8::Encode(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

bool ShownInBox() { return false; }

}  // namespace platform
