#pragma once
// A headless KWin for the tests: its virtual backend with OpenGL compositing
// (Mesa's software renderer), its own runtime folder, session bus and data
// folders; stopped with its process group, and killed with us if we die
// first. Clients it lets in are named by desktop entries in its data
// folders: the test program itself gets one (KWin's fake input and its
// screenshot interface).
#include <sys/types.h>

#include <string>
#include <vector>

namespace qg::wayland::test {

struct KWinConfig {
  int width, height;  // each output's logical size
  int outputs;
  std::string scale;  // every output's, as KWin's --scale takes it
  // Then given to kscreen-doctor (e.g. "output.Virtual-0.scale.1"), if any.
  std::vector<std::string> changes;
};

class HeadlessKWin {
 public:
  // Starts a session bus and KWin, and waits until KWin listens on both;
  // check error() afterwards. dataDirs: more folders for XDG_DATA_DIRS
  // (whose applications/ KWin reads desktop entries from).
  explicit HeadlessKWin(const KWinConfig& config, const std::vector<std::string>& dataDirs = {});
  ~HeadlessKWin();
  HeadlessKWin(const HeadlessKWin&) = delete;
  HeadlessKWin& operator=(const HeadlessKWin&) = delete;

  const std::string& error() const { return error_; }
  // Absolute path of the Wayland socket.
  const std::string& socket() const { return socket_; }
  const std::string& runtime() const { return runtime_; }
  const std::string& bus() const { return bus_; }
  // XDG_DATA_DIRS as KWin has it.
  const std::string& dataDirs() const { return dataDirs_; }
  std::string log() const;
  pid_t pid() const { return pid_; }
  // The session bus KWin and its clients talk over.
  pid_t busPid() const { return busPid_; }
  // Writes a desktop entry for a program into the data folder KWin reads
  // (a fresh one takes KWin a moment to see), or removes it (lines empty).
  void desktopEntry(const std::string& name, const std::string& lines) const;
  // Runs kscreen-doctor with these arguments; false, with what it said, when
  // it failed.
  bool kscreen(const std::vector<std::string>& args, std::string& said) const;

 private:
  std::string dir_, runtime_, socket_, bus_, dataDirs_, error_;
  pid_t pid_ = -1, busPid_ = -1;
};

// The absolute path of the running test program.
std::string selfPath();

}  // namespace qg::wayland::test
