/*
 * Writes a sway config into a scratch folder, forks, and in the child drops root if needed and
 * executes sway with an environment built from nothing. The parent process meanwhile polls the
 * runtime folder until a listening Wayland socket turns up there, and keeps its path in socket_.
 * Given a parent sway, the new one uses the wlroots Wayland backend against that sway's socket
 * instead of the headless backend, so the parent must be running already and must outlive it.
 * Later commands go through swaymsg to the IPC socket in the same runtime folder.
 */
#include "HeadlessSway.h"

#include "FixtureFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace qg::wayland::test {

namespace {

// The socket sway made in its runtime folder, once it listens; or "".
std::string findSocket(const std::string& runtime) {
  std::string found;
  if (DIR* d = opendir(runtime.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      struct stat st {};
      // The prefix also fits the lock file next to the socket (wayland-1.lock beside wayland-1),
      // which the socket type check leaves out.
      if (name.rfind("wayland-", 0) == 0 && stat((runtime + "/" + name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
          listening(runtime + "/" + name))
        found = runtime + "/" + name;
    }
    closedir(d);
  }
  return found;
}

}  // namespace

HeadlessSway::HeadlessSway(const std::vector<OutputConfig>& outputs, const std::string& extraConfig,
                           const HeadlessSway* parent) {
  char tmpl[] = "/tmp/qg-sway-XXXXXX";
  if (!mkdtemp(tmpl)) {
    error_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  dir_ = tmpl;
  const std::string runtime = dir_ + "/run", config = dir_ + "/config", log = dir_ + "/log";
  mkdir(runtime.c_str(), 0700);
  {
    std::ofstream c(config);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const OutputConfig& o = outputs[i];
      // Output names count from 1: outputs[0] is HEADLESS-1, or WL-1 when nested.
      c << "output " << (parent ? "WL-" : "HEADLESS-") << i + 1;
      if (!parent) c << " mode " << o.modeWidth << "x" << o.modeHeight;
      c << " position " << o.x << " " << o.y << " scale " << o.scale << "\n";
    }
    c << "xwayland disable\n" << extraConfig;
  }

  uid_t uid = getuid();
  gid_t gid = getgid();
  if (geteuid() == 0) {
    const passwd* pw = getpwnam("nobody");
    if (!pw) {
      error_ = "no user nobody to run sway as";
      return;
    }
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    // The user sway will run as must own these: it makes its sockets in the runtime folder, whose
    // mode is 0700.
    for (const std::string& p : {dir_, runtime, config}) chown(p.c_str(), uid, gid);
  }
  // mkdtemp makes the folder 0700; this lets other users pass through it, while the runtime folder
  // inside stays closed to them.
  chmod(dir_.c_str(), 0755);

  const std::string outputCount = std::to_string(outputs.size());
  const pid_t self = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    return;
  }
  if (pid_ == 0) {
    setpgid(0, 0);
    // Opened before the change of user, and the descriptor stays writable after it.
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    // The order matters: once the user id is given up, the process may no longer change its
    // groups. A failure ends the child, so sway is not started with rights half dropped.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0))
      _exit(126);
    // After the change of user, which would clear it: sway goes when we go.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != self) _exit(125);
    const std::string envRuntime = "XDG_RUNTIME_DIR=" + runtime, envHome = "HOME=" + dir_,
                      envOutputs = (parent ? "WLR_WL_OUTPUTS=" : "WLR_HEADLESS_OUTPUTS=") + outputCount,
                      envBackend = parent ? "WLR_BACKENDS=wayland" : "WLR_BACKENDS=headless",
                      envParent = "WAYLAND_DISPLAY=" + (parent ? parent->socket() : std::string());
    // The list ends at its first null: without a parent that is the WAYLAND_DISPLAY slot, with one
    // it is the last entry.
    const char* env[] = {"PATH=/usr/bin:/bin",  envRuntime.c_str(),          envHome.c_str(),
                         envBackend.c_str(),    "WLR_RENDERER=pixman",       "WLR_LIBINPUT_NO_DEVICES=1",
                         envOutputs.c_str(),    parent ? envParent.c_str() : nullptr, nullptr};
    execle("/usr/bin/sway", "sway", "-c", config.c_str(), nullptr, env);
    _exit(127);
  }

  // Connections are taken once the socket listens; they are answered once
  // sway's event loop runs, by when its outputs are set up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Every poll assigns socket_, which stays empty until a socket listens. A child that left early
  // is reported with its status, 126 * 256 = 32256 if it could not change user.
  error_ = awaitStart(
      pid_, "sway", deadline, [&] { return !(socket_ = findSocket(runtime)).empty(); }, [this] { return this->log(); });
}

HeadlessSway::~HeadlessSway() {
  stopGroup(pid_);
  if (!dir_.empty()) removeTree(dir_);
}

bool HeadlessSway::command(const std::string& args, std::string& said) const {
  // sway names its IPC socket sway-ipc.<uid>.<pid>.sock in its runtime folder.
  std::string ipc;
  if (DIR* d = opendir((dir_ + "/run").c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("sway-ipc.", 0) == 0) ipc = dir_ + "/run/" + e->d_name;
    closedir(d);
  }
  if (ipc.empty()) {
    said = "sway has no IPC socket";
    return false;
  }
  // args reaches the shell unquoted, so a caller's own quotes are taken by the shell. The -- keeps
  // swaymsg from reading a leading dash as an option of its own.
  return runLine("swaymsg -s '" + ipc + "' -- " + args, said);
}

std::string HeadlessSway::log() const { return readFile(dir_ + "/log"); }

}  // namespace qg::wayland::test
