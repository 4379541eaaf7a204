#pragma once
// Small file helpers the compositor fixtures share.
#include <string>

namespace qg::wayland::test {

// Removes a folder and all it holds.
void removeTree(const std::string& dir);
// Whether a Unix socket at this path is listening yet: the file appears at
// bind(), a moment before listen(), and a connection in between is refused.
bool listening(const std::string& path);

}  // namespace qg::wayland::test
