// Child processes of the harness: started in a process group of their own, so
// that the harness can end exactly what it started, and always waited for
// with a time limit.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using Env = std::map<std::string, std::string>;

// The harness's own environment, as a map to adjust for a child.
Env CurrentEnv();

struct SpawnOptions {
  std::vector<std::string> argv;
  Env env;
  std::string logFile;          // stdout and stderr go here; empty: /dev/null
  std::string workDir;          // empty: the harness's
  std::vector<int> keepFds;     // inherited as they are (e.g. -displayfd)
};

class Child {
 public:
  Child() = default;
  explicit Child(const SpawnOptions& options);  // throws std::runtime_error when the start fails
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();  // kills the group if still running

  pid_t Pid() const { return pid_; }
  bool Running();
  // Exit code (128 + signal for a signal), or none if it still runs after the timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  // SIGTERM to its group, then SIGKILL after grace; always reaps.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(500));
  // How it ended, if it has.
  std::optional<int> ExitCode() const { return exit_; }
  std::string Describe() const;  // "exit 0", "signal 9", "running"
  // The signal that ended it, if one did, and whether that left a core.
  std::optional<int> Signal() const { return signal_; }
  bool CoreDumped() const { return cored_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_;
  std::optional<int> signal_;
  bool cored_ = false;
};

// Runs a command to its end (or kills it at the timeout); returns its exit
// code, or none on timeout.
std::optional<int> RunToEnd(const SpawnOptions& options, std::chrono::milliseconds timeout);

std::string ReadTextFile(const std::string& path);
// The last lines of a log, for failure messages.
std::string Tail(const std::string& text, size_t lines = 40);

}  // namespace e2e
