// The program under test, launched as a user would: a copy of the executable
// in a fresh folder of its own (so the settings file beside it is its own),
// natively or through Wine; or the program as installed, started where it
// lies, with a per-user settings folder of the case's own.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Process.h"
#include "XServer.h"

namespace e2e {

// How this run of the suite starts the program; from the command line.
struct Mode {
  std::string program;     // the built executable
  Desktop desktop;         // monitors, window manager, compositor
  std::string winePrefix;  // empty: a native program
  // A prepared prefix that a missing winePrefix is copied from (made first,
  // when missing too); empty: the prefix is made from nothing.
  std::string wineTemplate;
  int dpi = 96;            // the Wine prefix's LogPixels
  Env env;                 // added to the program's environment
  std::string name;        // for messages
  // The program as installed: started in place with its settings in the
  // per-user folder, by an unprivileged user when the harness is root (who
  // may write anywhere, the program's own folder too).
  bool installed = false;

  bool Wine() const { return !winePrefix.empty(); }
  // Physical pixels per design pixel: the Wine DPI, or Qt's scale factor
  // (with QT_SCREEN_SCALE_FACTORS, that of the monitor, by its RandR name).
  double Scale() const;
  double ScaleOfMonitor(int index) const;
  // How long a user-paced pause between input events lasts.
  std::chrono::milliseconds Pace() const { return std::chrono::milliseconds(Wine() ? 250 : 120); }
  // How long the program may take to show its first window.
  std::chrono::milliseconds StartTimeout() const { return std::chrono::seconds(Wine() ? 60 : 20); }
};
Mode& TheMode();

// Creates the Wine prefix when it is missing, and makes its DPI the one asked
// for. Throws with the tools' output when that fails.
void EnsureWinePrefix(const Mode& mode, const std::string& display, const std::string& logDir);

class Program {
 public:
  Program();   // makes the folder and copies the executable into it
  ~Program();  // ends whatever is left and removes the folder

  // Where the settings file lies: beside the copy, or the per-user folder.
  const std::string& Folder() const { return folder_; }
  std::string SettingsPath() const;
  void WriteSettings(const std::string& text);
  std::optional<std::string> ReadSettings() const;  // none: no file

  // `env` is set on top of the mode's environment (an empty value unsets).
  void Start(const std::vector<std::string>& args = {}, const Env& env = {});
  bool Running() { return child_.Running(); }
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  // Ends the program and, under Wine, every process of its prefix.
  void Kill();
  std::string Log() const;
  std::string Describe() const { return child_.Describe(); }
  pid_t Pid() const { return child_.Pid(); }
  const Child& Process() const { return child_; }

 private:
  void StopWine();
  void GiveToRunUser(const std::string& path) const;
  std::string root_;  // everything of the case: removed at its end
  std::string home_;  // the installed program's HOME
  std::string folder_;
  std::string exe_;
  Child child_;
};

}  // namespace e2e
