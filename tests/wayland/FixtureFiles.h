#pragma once
// Small file and process helpers the compositor fixtures share.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace qg::wayland::test {

// Removes a folder and all it holds.
void removeTree(const std::string& dir);
// Whether a Unix socket at this path is listening yet: the file appears at
// bind(), a moment before listen(), and a connection in between is refused.
bool listening(const std::string& path);
// The whole file, or "" when it cannot be read.
std::string readFile(const std::string& path);

// Ends the process group a fixture started (TERM, then KILL after 2 s) and
// reaps its leader; pid is -1 after.
void stopGroup(pid_t& pid);
// Waits until ready() holds for a child that is starting: "" then, or why
// not (it exited: pid becomes -1; or the deadline passed), naming it and
// quoting log().
std::string awaitStart(pid_t& pid, const std::string& name, std::chrono::steady_clock::time_point deadline,
                       const std::function<bool()>& ready, const std::function<std::string()>& log);
// Runs a shell line, its output (both streams) into said; true when it
// exited with 0.
bool runLine(const std::string& line, std::string& said);

}  // namespace qg::wayland::test
