/*
 * Runs a private session bus and a KWin on it, both inside one scratch folder that also holds
 * their config, data folders, log and sockets. The constructor goes in strict order: folders and
 * desktop entry, a copy of the KWin binary, the bus, then KWin, which needs the bus's address in
 * its environment, and last the kscreen-doctor changes, which need KWin's socket. A step that
 * fails sets error_ and returns, and the destructor still stops and removes whatever was made by
 * then.
 */
#include "HeadlessKWin.h"

#include "FixtureFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace qg::wayland::test {

namespace {

// Forks a child in a process group of its own that dies with us, its output
// into log, and runs argv with env.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
  // Taken before the fork, so that the child can compare its parent with it below.
  const pid_t self = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The group's id becomes the child's pid, which is what stopGroup signals.
  setpgid(0, 0);
  // The bus and KWin each open the same log, and appending keeps one from overwriting the other.
  // Close-on-exec drops only this descriptor: the copies dup2 makes at 1 and 2 stay open.
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
  }
  const int null = open("/dev/null", O_RDONLY);
  if (null >= 0) dup2(null, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before the prctl call, no death signal will come; a changed parent pid
  // shows that, and the child leaves.
  if (getppid() != self) _exit(125);
  // execve wants null-terminated arrays of char pointers. These point into argv and env, which
  // outlive the call.
  std::vector<char*> a, e;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  e.push_back(nullptr);
  execve(a[0], a.data(), e.data());
  _exit(127);
}

}  // namespace

std::string selfPath() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the length it returns.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

HeadlessKWin::HeadlessKWin(const KWinConfig& config, const std::vector<std::string>& dataDirs) {
  char tmpl[] = "/tmp/qg-kwin-XXXXXX";
  if (!mkdtemp(tmpl)) {
    error_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  dir_ = tmpl;
  runtime_ = dir_ + "/run";
  mkdir(runtime_.c_str(), 0700);
  mkdir((dir_ + "/share").c_str(), 0755);
  mkdir((dir_ + "/share/applications").c_str(), 0755);
  mkdir((dir_ + "/config").c_str(), 0755);
  // The fixture's own folder comes first, then the caller's, then the system's.
  dataDirs_ = dir_ + "/share";
  for (const std::string& d : dataDirs) dataDirs_ += ":" + d;
  dataDirs_ += ":/usr/local/share:/usr/share";
  desktopEntry("quillglass-tests",
               "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"
               "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n"
               "Exec=" + selfPath() + "\n");

  // Debian's binary carries a file capability (cap_sys_resource) that a
  // sandbox without it cannot exec: a plain copy has none.
  const std::string kwin = dir_ + "/kwin_wayland", log = dir_ + "/log";
  {
    std::ifstream from("/usr/bin/kwin_wayland", std::ios::binary);
    std::ofstream to(kwin, std::ios::binary);
    to << from.rdbuf();
    if (!from || !to) {
      error_ = "cannot copy /usr/bin/kwin_wayland";
      return;
    }
  }
  // The stream creates the copy without execute permission.
  chmod(kwin.c_str(), 0755);

  const std::string addressFile = dir_ + "/bus";
  const std::vector<std::string> base = {"PATH=/usr/bin:/bin", "HOME=" + dir_, "XDG_RUNTIME_DIR=" + runtime_,
                                         "XDG_CONFIG_HOME=" + dir_ + "/config", "XDG_DATA_DIRS=" + dataDirs_};
  {
    const int out = open(addressFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> argv = {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--print-address=" + std::to_string(out)};
    // The descriptor must stay open in the child: it is not close-on-exec there.
    fcntl(out, F_SETFD, 0);
    busPid_ = spawn(argv, base, log);
    // Only the parent's copy is closed; the bus writes its address through the one it inherited.
    close(out);
  }
  // One deadline covers both starts: if the bus takes 3 s, KWin has 17 s left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (bus_.empty()) {
    if (std::chrono::steady_clock::now() > deadline) {
      error_ = "the session bus gave no address within 20 s: " + this->log();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string text = readFile(addressFile);
    // The newline ends the address, so a file read while still half written is not taken.
    if (!text.empty() && text.back() == '\n') bus_ = text.substr(0, text.size() - 1);
  }

  std::vector<std::string> env = base;
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
  pid_ = spawn({kwin, "--virtual", "--width", std::to_string(config.width), "--height", std::to_string(config.height),
                "--output-count", std::to_string(config.outputs), "--scale", config.scale, "--socket", "wayland-kwin",
                "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"},
               env, log);
  // Set before the wait, because the ready check reads it.
  socket_ = runtime_ + "/wayland-kwin";
  error_ = awaitStart(pid_, "kwin", deadline, [this] { return listening(socket_); }, [this] { return this->log(); });
  if (!error_.empty()) return;
  if (!config.changes.empty()) {
    std::string said;
    if (!kscreen(config.changes, said)) error_ = "kscreen-doctor failed: " + said;
  }
}

HeadlessKWin::~HeadlessKWin() {
  // KWin goes before the bus it talks over, and the folder last, when both leaders are reaped.
  stopGroup(pid_);
  stopGroup(busPid_);
  if (!dir_.empty()) removeTree(dir_);
}

void HeadlessKWin::desktopEntry(const std::string& name, const std::string& lines) const {
  const std::string path = dir_ + "/share/applications/" + name + ".desktop";
  if (lines.empty()) {
    unlink(path.c_str());
    return;
  }
  std::ofstream f(path);
  f << "[Desktop Entry]\nType=Application\nName=" << name << "\n" << lines;
}

bool HeadlessKWin::kscreen(const std::vector<std::string>& args, std::string& said) const {
  // Starts from an empty environment, so the tool reaches this KWin and bus and not those of the
  // session the tests run in. The timeout ends a hanging call after 30 s, which then counts as
  // failed.
  std::string line = "env -i PATH=/usr/bin:/bin HOME='" + dir_ + "' XDG_RUNTIME_DIR='" + runtime_ +
                     "' WAYLAND_DISPLAY='" + socket_ + "' DBUS_SESSION_BUS_ADDRESS='" + bus_ +
                     "' QT_QPA_PLATFORM=wayland timeout 30 kscreen-doctor";
  // Each argument is put in single quotes for the shell, so it must not contain one itself.
  for (const std::string& a : args) line += " '" + a + "'";
  return runLine(line, said);
}

std::string HeadlessKWin::log() const { return readFile(dir_ + "/log"); }

}  // namespace qg::wayland::test
