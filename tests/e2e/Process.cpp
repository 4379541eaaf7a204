/*
 * Starts commands as child processes and tracks each until it has been reaped. The constructor
 * forks, and a close-on-exec pipe tells the parent whether exec worked. After that, everything
 * turns on the stored process id: while it is positive the child is unreaped, and Wait, which does
 * all the reaping, records the result and sets it to -1. Running, Stop and the destructor build on
 * Wait, so a Child must not be shared between threads without a lock.
 */
#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

Env CurrentEnv() {
  Env env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  return env;
}

Child::Child(const SpawnOptions& o) {
  if (o.argv.empty()) throw std::runtime_error("no command");
  std::vector<std::string> envText;
  for (const auto& [k, v] : o.env) envText.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  for (const auto& a : o.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Pointers are taken only once envText is complete, since its growth would move the strings.
  for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int logFd = open(o.logFile.empty() ? "/dev/null" : o.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (logFd < 0) throw std::runtime_error("cannot open " + o.logFile);
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Read before the fork so that the child can compare it with its actual parent.
  const pid_t parent = getpid();

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    // Dies with the harness, even when the harness is killed outright.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the harness died before prctl took effect, no death signal would ever come; a changed
    // parent id reveals that.
    if (getppid() != parent) _exit(127);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(logFd, 1);
    dup2(logFd, 2);
    // Clearing the descriptor flags removes close-on-exec, so these descriptors survive the exec.
    for (int fd : o.keepFds) fcntl(fd, F_SETFD, 0);
    if (!o.workDir.empty() && chdir(o.workDir.c_str()) != 0) _exit(127);
    // An ignored signal stays ignored across exec, so the default is restored for the new program.
    signal(SIGPIPE, SIG_DFL);
    execvpe(argv[0], argv.data(), envp.data());
    int err = errno;
    (void)!write(errPipe[1], &err, sizeof err);
    _exit(127);
  }
  setpgid(pid, pid);  // either side may win the race; both set the same group
  // The parent's copy of the write end has to go, or the read below would never see end of file.
  close(errPipe[1]);
  close(logFd);
  int err = 0;
  // Blocks until exec closes the child's write end, giving 0 bytes, or until the child sends the
  // errno of a failed exec.
  ssize_t n = read(errPipe[0], &err, sizeof err);
  close(errPipe[0]);
  pid_ = pid;
  if (n == static_cast<ssize_t>(sizeof err)) {
    Wait(std::chrono::seconds(5));
    pid_ = -1;
    throw std::runtime_error("cannot start " + o.argv[0] + ": " + std::strerror(err));
  }
}

Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    Stop();
    pid_ = other.pid_;
    exit_ = other.exit_;
    signal_ = other.signal_;
    cored_ = other.cored_;
    // Ownership has moved, so the source's destructor finds nothing to stop.
    other.pid_ = -1;
  }
  return *this;
}

Child::~Child() { Stop(); }

bool Child::Running() { return pid_ > 0 && !Wait(std::chrono::milliseconds(0)); }

std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
  // Once the child is reaped, further calls return the same stored exit code.
  if (pid_ <= 0) return exit_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      if (WIFEXITED(status)) {
        exit_ = WEXITSTATUS(status);
      } else {
        signal_ = WTERMSIG(status);
        cored_ = WCOREDUMP(status);
        exit_ = 128 + *signal_;
      }
      // Whatever the child left in its group goes with it.
      kill(-pid_, SIGKILL);
      // The id may be reused by another process after reaping, so it is forgotten here and never
      // signalled again.
      pid_ = -1;
      return exit_;
    }
    if (r < 0) {
      pid_ = -1;
      return exit_;
    }
    // Checked after waitpid, so a zero timeout still polls once, which Running relies on.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Child::Stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  kill(pid_, SIGTERM);
  if (Wait(grace)) return;
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  Wait(std::chrono::seconds(10));
}

std::string Child::Describe() const {
  if (pid_ > 0) return "running";
  if (signal_) return "killed by signal " + std::to_string(*signal_);
  if (exit_) return "exit code " + std::to_string(*exit_);
  return "not started";
}

std::optional<int> RunToEnd(const SpawnOptions& options, std::chrono::milliseconds timeout) {
  Child child(options);
  auto code = child.Wait(timeout);
  if (!code) child.Stop();
  return code;
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Searches backwards for lines + 1 newlines, because the first one found normally ends the last
// line. With "a\nb\nc\n" and one line, it stops at the newline after b and returns "...", that
// newline and "c\n". A text with too few newlines comes back whole.
std::string Tail(const std::string& text, size_t lines) {
  size_t pos = text.size();
  for (size_t n = 0; n <= lines && pos > 0; ++n) {
    pos = text.rfind('\n', pos - 1);
    if (pos == std::string::npos) return text;
  }
  return "..." + text.substr(pos);
}

}  // namespace e2e
