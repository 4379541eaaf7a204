/*
 * Gives the compositor fixtures their plumbing: deleting scratch folders, telling when a socket
 * takes connections, waiting for and ending child processes, and running shell lines. A fixture
 * forks its child itself and hands the pid to awaitStart, later to stopGroup; both take it by
 * reference and set it to -1 once the child is reaped, so a pid that is gone is not signalled
 * again.
 */
#include "FixtureFiles.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace qg::wayland::test {

void removeTree(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = dir + "/" + name;
      struct stat st {};
      // lstat does not follow links, so a symlink to a folder is itself unlinked and its target
      // left alone.
      if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        removeTree(path);
      else
        unlink(path.c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

bool listening(const std::string& path) {
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // the header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, refs, protocol, flags, type, state, inode, name;
    if (fields >> slot >> refs >> protocol >> flags >> type >> state >> inode >> name && name == path &&
        (std::stoul(flags, nullptr, 16) & 0x10000u))  // __SO_ACCEPTCON: listen() was called
      return true;
  }
  return false;
}

std::string readFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void stopGroup(pid_t& pid) {
  if (pid <= 0) return;
  // The negative pid signals the whole group, so the child must have made itself its leader.
  kill(-pid, SIGTERM);
  int status = 0;
  // 200 rounds of 10 ms make the 2 s. Once a round has reaped the leader, the waitpid below
  // returns -1, not 0, and the KILL is skipped.
  for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  pid = -1;
}

std::string awaitStart(pid_t& pid, const std::string& name, std::chrono::steady_clock::time_point deadline,
                       const std::function<bool()>& ready, const std::function<std::string()>& log) {
  while (!ready()) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      // This is the raw wait status: an exit code of 127 shows as 127 * 256 = 32512.
      return name + " exited at start (status " + std::to_string(status) + "): " + log();
    }
    if (std::chrono::steady_clock::now() > deadline) return name + " made no socket within 20 s: " + log();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "";
}

bool runLine(const std::string& line, std::string& said) {
  said.clear();
  FILE* out = popen((line + " 2>&1").c_str(), "r");
  if (!out) {
    said = std::string("popen: ") + std::strerror(errno);
    return false;
  }
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out)) said += buffer;
  return pclose(out) == 0;
}

}  // namespace qg::wayland::test
