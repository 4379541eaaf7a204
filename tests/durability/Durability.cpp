// Kills a program that saves the options in a loop (Saver.cpp) at random
// moments, many times, and checks the settings file after every kill: it must
// hold exactly the values of one save or of the other, with the rest of the
// file byte for byte, never a mixture, a torn or an empty file; and no
// temporary file may be left but the save's one fixed name.
//
//   settings_durability [--kills N] [--max-delay-ms M] SAVER [ARGS...]
//
// The saver (possibly run through Wine) is started in a fresh folder and
// given the settings file's name there; it prints "ready" when it starts
// saving. Prints the counts; exits 1 on any mixture, torn or empty file or
// leftover, or when the saver misbehaves.
#include "Profile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kFileName = "quillglass.ini";
// The saves' one fixed temporary name; both builds name it alike.
const std::string kTempName = fs::path(platform::ProfileTempPath(u"quillglass.ini")).string();

// What a user might have in the file besides the options: all of it must survive.
const char* const kFixture =
    "; Quillglass settings, kept by hand\r\n"
    "[Display]\r\n"
    "Scale=2\r\n"
    "Name=left monitor\r\n"
    "\r\n"
    "[Options]\r\n"
    "AutoSave=1\r\n"
    "OpacityImage=100\r\n"
    "OpacityGrab=100\r\n"
    "InvertColors=0\r\n"
    "\r\n"
    "[Other]\r\n"
    "OpacityGrab=7\r\n"
    "Note=keep me\r\n";

// The saver's two sets, as the file shows them.
struct Key {
  const char* name;
  const char* a;
  const char* b;
};
const Key kKeys[] = {{"AutoSave", "1", "0"},
                     {"OpacityImage", "100", "-2147483648"},
                     {"OpacityGrab", "255", "50"},
                     {"InvertColors", "0", "1"}};

std::string ReadAll(const fs::path& p, bool* exists = nullptr) {
  std::ifstream in(p, std::ios::binary);
  if (exists) *exists = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> Command(const std::vector<std::string>& saver, std::initializer_list<const char*> args) {
  std::vector<std::string> cmd = saver;
  cmd.push_back(kFileName);
  cmd.insert(cmd.end(), args.begin(), args.end());
  return cmd;
}

// Starts the command in `folder`; its standard output goes to *out.
pid_t Start(const std::vector<std::string>& cmd, const fs::path& folder, int* out) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : cmd) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  if (out) {
    *out = fds[0];
  } else {
    close(fds[0]);
  }
  return pid;
}

// How a child ended, as waitpid's status tells it.
std::string Ending(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Runs the command to its end; false, with what went wrong on stderr, unless it exits 0.
bool RunOnce(const std::vector<std::string>& cmd, const fs::path& folder) {
  const pid_t pid = Start(cmd, folder, nullptr);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::fprintf(stderr, "the saver failed to save once (%s)\n", pid > 0 ? Ending(status).c_str() : "not started");
  return false;
}

enum class Began { kReady, kEnded, kSilent };

// Waits for the line "ready": kEnded when the saver closes its output first
// (it ended), kSilent when two minutes pass without it.
Began WaitReady(int fd) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (got.find("ready") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Began::kSilent;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return Began::kEnded;
    got.append(buf, static_cast<size_t>(n));
  }
  return Began::kReady;
}

// The file with each key's value taken from set A or B as `mask` says (bit
// set: B), built from the file as set A left it.
std::string Combination(const std::string& allA, unsigned mask) {
  std::string text = allA;
  for (unsigned k = 0; k < std::size(kKeys); ++k) {
    if (!(mask & (1u << k))) continue;
    const std::string from = std::string("\n") + kKeys[k].name + "=" + kKeys[k].a + "\r";
    const std::string to = std::string("\n") + kKeys[k].name + "=" + kKeys[k].b + "\r";
    const size_t at = text.find(from);
    if (at == std::string::npos) return {};
    text.replace(at, from.size(), to);
  }
  return text;
}

// Adds to `names` the files in the folder but the settings file (and the
// temporary copies, named from ProfileTempPath, when allowed).
void NoteExtras(const fs::path& folder, bool allowTemp, std::vector<std::string>& names) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == kFileName || (allowTemp && name.rfind(kTempName, 0) == 0)) continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
}

std::string Visible(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int kills = 300;
  int maxDelayMs = 20;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
    if (i + 1 >= argc) break;
    if (std::strcmp(argv[i], "--kills") == 0) kills = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--max-delay-ms") == 0) maxDelayMs = std::atoi(argv[i + 1]);
  }
  if (i >= argc || kills <= 0) {
    std::fprintf(stderr, "usage: %s [--kills N] [--max-delay-ms M] SAVER [ARGS...]\n", argv[0]);
    return 2;
  }
  std::vector<std::string> saver(argv + i, argv + argc);
  // It runs in a folder of its own: paths are taken from here.
  for (std::string& arg : saver)
    if (arg.find('/') != std::string::npos && fs::exists(arg)) arg = fs::absolute(arg).string();

  char pattern[] = "/tmp/qg-durability.XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const fs::path folder = pattern;
  const fs::path file = folder / kFileName;
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup{folder};

  // The two files a whole save leaves, as the service lays them out.
  WriteAll(file, kFixture);
  if (!RunOnce(Command(saver, {"once", "B"}), folder)) return 1;
  const std::string allB = ReadAll(file);
  if (!RunOnce(Command(saver, {"once", "A"}), folder)) return 1;
  const std::string allA = ReadAll(file);
  if (allA == allB || Combination(allA, 0xF) != allB) {
    std::fprintf(stderr, "unexpected files after whole saves:\nA: %s\nB: %s\n", Visible(allA).c_str(),
                 Visible(allB).c_str());
    return 1;
  }
  for (const char* line : {"[Display]", "Name=left monitor", "[Other]", "OpacityGrab=7", "Note=keep me"}) {
    if (allA.find(line) == std::string::npos) {
      std::fprintf(stderr, "a save lost \"%s\": %s\n", line, Visible(allA).c_str());
      return 1;
    }
  }

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delayUs(0, maxDelayMs * 1000);
  int old = 0, fresh = 0, mixed = 0, torn = 0, empty = 0, duringSave = 0, killed = 0;
  std::vector<std::string> leftovers;
  const auto started = std::chrono::steady_clock::now();

  for (int k = 0; k < kills; ++k) {
    const std::string before = ReadAll(file);
    int out = -1;
    const pid_t pid = Start(Command(saver, {"loop"}), folder, &out);
    if (pid <= 0) return 2;
    const Began start = WaitReady(out);
    if (start == Began::kReady) std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out);
    if (start != Began::kReady || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
      // Whether it ended before or after "ready" tells a saver that could not
      // start from one that stopped saving.
      const char* what = start == Began::kSilent  ? "did not say \"ready\" within two minutes"
                         : start == Began::kEnded ? "ended before it said \"ready\""
                                                  : "said \"ready\", then ended before it was killed";
      std::fprintf(stderr, "start %d of the saver (%.1f s into the kills) %s: %s\n", k + 1,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), what,
                   start == Began::kSilent ? "killed" : Ending(status).c_str());
      return 1;
    }
    ++killed;

    bool exists = false;
    const std::string after = ReadAll(file, &exists);
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().rfind(kTempName, 0) == 0) {
        ++duringSave;
        break;
      }
    NoteExtras(folder, true, leftovers);

    bool bad = true;
    if (!exists || after.empty()) {
      ++empty;
    } else if (after == allA || after == allB) {
      ++(after == before ? old : fresh);
      bad = false;
    } else {
      bool isMixture = false;
      for (unsigned mask = 1; mask < 0xF; ++mask) isMixture = isMixture || after == Combination(allA, mask);
      ++(isMixture ? mixed : torn);
    }
    if (bad) {
      if (mixed + torn + empty == 1) std::fprintf(stderr, "after kill %d the file was: %s\n", k + 1, Visible(after).c_str());
      WriteAll(file, allA);  // so that the next kills are judged on their own
    }
  }

  // A whole save after all that leaves the file alone in its folder.
  if (!RunOnce(Command(saver, {"once", "A"}), folder) || ReadAll(file) != allA) ++torn;
  NoteExtras(folder, false, leftovers);

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("kills %d (%d during a save), old %d, new %d, mixed %d, torn %d, empty %d, leftovers %zu (%.0f s)\n",
              killed, duringSave, old, fresh, mixed, torn, empty, leftovers.size(), seconds);
  for (size_t n = 0; n < leftovers.size() && n < 5; ++n) std::printf("left over: %s\n", leftovers[n].c_str());
  return (mixed || torn || empty || !leftovers.empty()) ? 1 : 0;
}
