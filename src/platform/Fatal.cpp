#include "Fatal.h"

#include <cstdio>
#include <cstdlib>

namespace backend {

void Fatal(const std::string& reason) {
  if (!reason.empty()) std::fprintf(stderr, "quillglass: %s\n", reason.c_str());
  std::fflush(nullptr);
  // No exit handlers: the program's statics would tear down windows of a
  // display that is gone.
  std::_Exit(1);
}

}  // namespace backend
