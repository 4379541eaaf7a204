/*
 * Prepares a place for the executable under test, launches it natively or through Wine, and cleans
 * up afterwards. A Program owns one temporary root folder: the constructor fills it, Start builds
 * the command line and environment and hands them to child_, and the destructor ends the child
 * before deleting the folder. The shared TheMode() is read anew in these steps, so it has to be
 * filled in before the first Program is made and stay as it is while one lives. Launching also
 * needs a started XServer, whose display name goes into the environment, and under Wine a prefix
 * prepared by EnsureWinePrefix.
 */
#include "Program.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "XServer.h"

namespace fs = std::filesystem;

namespace e2e {

// Under Wine the DPI alone decides, so 144 gives 1.5. A native run reads the mode's own
// environment, not the harness's; std::stod throws if the value is no number.
double Mode::Scale() const {
  if (Wine()) return dpi / 96.0;
  auto it = env.find("QT_SCALE_FACTOR");
  return it == env.end() ? 1.0 : std::stod(it->second);
}

// The monitor's factor multiplies the global one: with QT_SCALE_FACTOR=1.5 and the list
// "DUMMY0=1;DUMMY1=2", index 1 gives 3. A monitor missing from the list gets the global factor.
double Mode::ScaleOfMonitor(int index) const {
  auto it = env.find("QT_SCREEN_SCALE_FACTORS");
  if (Wine() || it == env.end()) return Scale();
  // NAME=FACTOR pairs separated by ";"
  const std::string key = "DUMMY" + std::to_string(index) + "=";
  const std::string& list = it->second;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find(';', at);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(at, end - at);
    // The key includes the "=", so "DUMMY1=" does not match an item for DUMMY10. Searching
    // backwards from position 0 tests the start of the item alone.
    if (item.rfind(key, 0) == 0) return Scale() * std::stod(item.substr(key.size()));
    at = end + 1;
  }
  return Scale();
}

Mode& TheMode() {
  static Mode mode;
  return mode;
}

namespace {

// The tools, the program and StopWine share this environment, so that they all reach the same
// prefix and thus the same wineserver.
Env WineEnv(const Mode& mode, const std::string& display) {
  Env env = CurrentEnv();
  env["WINEPREFIX"] = mode.winePrefix;
  // QG_E2E_WINEDEBUG: Wine's channels for a trace by hand; quiet otherwise.
  const char* debug = std::getenv("QG_E2E_WINEDEBUG");
  env["WINEDEBUG"] = debug && *debug ? debug : "-all";
  // No prompts to fetch Mono or Gecko, which nothing here needs.
  env["WINEDLLOVERRIDES"] = "mscoree,mshtml=";
  env["DISPLAY"] = display;
  return env;
}

// LogPixels as the prefix's registry file holds it; none when unset.
std::optional<int> PrefixDpi(const std::string& prefix) {
  std::ifstream in(prefix + "/user.reg");
  std::string line;
  bool inDesktop = false;
  while (std::getline(in, line)) {
    // Each section header switches the flag on or off. The registry file doubles its backslashes,
    // hence four in the literal, and a prefix match lets other text follow the bracket.
    if (!line.empty() && line[0] == '[') inDesktop = line.rfind("[Control Panel\\\\Desktop]", 0) == 0;
    const std::string key = "\"LogPixels\"=dword:";
    // The value is hexadecimal without a 0x: dword:00000090 is 144.
    if (inDesktop && line.rfind(key, 0) == 0) return int(std::stoul(line.substr(key.size()), nullptr, 16));
  }
  return std::nullopt;
}

void RunTool(const std::vector<std::string>& argv, const Env& env, const std::string& log,
             std::chrono::milliseconds timeout) {
  SpawnOptions o;
  o.argv = argv;
  o.env = env;
  o.logFile = log;
  auto code = RunToEnd(o, timeout);
  if (!code || *code != 0) {
    std::string cmd;
    for (const auto& a : argv) cmd += a + " ";
    throw std::runtime_error(cmd + (code ? "failed with exit code " + std::to_string(*code) : "timed out") +
                             "\n" + Tail(ReadTextFile(log)));
  }
}

// The unprivileged user that runs the installed program when the harness is
// root.
struct RunUser {
  uid_t uid;
  gid_t gid;
};
// None when the harness is not root; callers then leave file ownership and the command line alone.
std::optional<RunUser> UnprivilegedUser() {
  if (geteuid() != 0) return std::nullopt;
  const passwd* pw = getpwnam("nobody");
  if (!pw) throw std::runtime_error("no user 'nobody' to run the installed program as");
  return RunUser{pw->pw_uid, pw->pw_gid};
}

}  // namespace

namespace {

// Made aside and moved in place when complete, so that an interrupted
// creation never leaves a half-made prefix behind.
void MakePrefix(const std::string& prefix, Env env, const std::string& log) {
  // The process id keeps two harnesses apart, and a sibling of the final path lets the rename stay
  // within one parent folder.
  const std::string building = prefix + ".building." + std::to_string(getpid());
  fs::remove_all(building);
  fs::create_directories(fs::path(building).parent_path());
  env["WINEPREFIX"] = building;
  RunTool({"wineboot", "-i"}, env, log, std::chrono::minutes(5));
  // Waits until the prefix's server has ended, since it would otherwise still be using the folder
  // that is about to be renamed.
  RunTool({"wineserver", "-w"}, env, log, std::chrono::minutes(2));
  // A rename cannot replace a folder that has content, so remains without a system.reg go first.
  fs::remove_all(prefix);
  fs::rename(building, prefix);
}

}  // namespace

void EnsureWinePrefix(const Mode& mode, const std::string& display, const std::string& logDir) {
  const std::string log = logDir + "/wineprefix.log";
  Env env = WineEnv(mode, display);
  if (!fs::exists(mode.winePrefix + "/system.reg")) MakePrefix(mode.winePrefix, env, log);
  // An unset LogPixels compares unequal to any number, so a fresh prefix gets the value written
  // even when 96 is asked for.
  if (PrefixDpi(mode.winePrefix) != mode.dpi) {
    RunTool({"wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
             std::to_string(mode.dpi), "/f"},
            env, log, std::chrono::minutes(2));
    // The server keeps the registry in memory and saves it on its way out; reading user.reg before
    // that could show the old value.
    RunTool({"wineserver", "-w"}, env, log, std::chrono::minutes(2));
    if (PrefixDpi(mode.winePrefix) != mode.dpi)
      throw std::runtime_error("the prefix " + mode.winePrefix + " did not take LogPixels " + std::to_string(mode.dpi));
  }
}

Program::Program() {
  const Mode& mode = TheMode();
  std::string tmpl = (fs::temp_directory_path() / "quillglass-e2e-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  if (mode.installed) {
    home_ = root_ + "/home";
    fs::create_directories(home_ + "/.config");
    folder_ = home_ + "/.config/quillglass";
    exe_ = mode.program;
    // mkdtemp makes the folder accessible to its owner alone, so the unprivileged user could not
    // even enter it without this.
    GiveToRunUser(root_);
    GiveToRunUser(home_);
    GiveToRunUser(home_ + "/.config");
    return;
  }
  folder_ = tmpl + "/app";
  fs::create_directory(folder_);
  exe_ = folder_ + "/" + fs::path(mode.program).filename().string();
  fs::copy_file(mode.program, exe_);
  fs::permissions(exe_, fs::perms::owner_all, fs::perm_options::add);
}

Program::~Program() {
  Kill();
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void Program::GiveToRunUser(const std::string& path) const {
  if (auto user = UnprivilegedUser())
    if (chown(path.c_str(), user->uid, user->gid) != 0) throw std::runtime_error("cannot chown " + path);
}

std::string Program::SettingsPath() const {
  if (TheMode().installed) return folder_ + "/quillglass.ini";
  return (fs::path(exe_).replace_extension(".ini")).string();
}

void Program::WriteSettings(const std::string& text) {
  // A folder made by a root harness belongs to root, so it is handed over before the program has
  // to write there.
  if (TheMode().installed && !fs::exists(folder_)) {
    fs::create_directory(folder_);
    GiveToRunUser(folder_);
  }
  // The temporary stream closes at the end of this statement, so the text is on file before the
  // ownership changes.
  std::ofstream(SettingsPath(), std::ios::binary) << text;
  if (TheMode().installed) GiveToRunUser(SettingsPath());
}

std::optional<std::string> Program::ReadSettings() const {
  if (!fs::exists(SettingsPath())) return std::nullopt;
  return ReadTextFile(SettingsPath());
}

void Program::Start(const std::vector<std::string>& args, const Env& env) {
  const Mode& mode = TheMode();
  SpawnOptions o;
  if (mode.Wine()) {
    o.env = WineEnv(mode, XServer::Get().Name());
    o.argv = {"wine", exe_};
  } else {
    o.env = CurrentEnv();
    o.env["DISPLAY"] = XServer::Get().Name();
    o.env["QT_QPA_PLATFORM"] = "xcb";
    o.env.erase("WAYLAND_DISPLAY");
    // Drops a factor inherited from the harness's session. One set in mode.env comes back below,
    // which keeps the program in step with Mode::Scale().
    o.env.erase("QT_SCALE_FACTOR");
    o.argv = {exe_};
  }
  if (!mode.installed) {
    // The copy reads the file beside it when there is one; otherwise a
    // per-user folder of the case's own, never the running user's.
    o.env["XDG_CONFIG_HOME"] = root_ + "/config";
  } else {
    // XDG_CONFIG_HOME unset: the per-user folder under HOME, as for most users.
    o.env["HOME"] = home_;
    o.env.erase("XDG_CONFIG_HOME");
    o.env.erase("XDG_RUNTIME_DIR");
    if (auto user = UnprivilegedUser())
      o.argv.insert(o.argv.begin(), {"setpriv", "--reuid=" + std::to_string(user->uid),
                                     "--regid=" + std::to_string(user->gid), "--clear-groups", "--"});
  }
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  // Later layers win: the mode's variables override the settings above, and the case's own
  // override both.
  for (const auto& [k, v] : mode.env) o.env[k] = v;
  for (const auto& [k, v] : env) {
    if (v.empty())
      o.env.erase(k);
    else
      o.env[k] = v;
  }
  o.workDir = mode.installed ? home_ : folder_;
  o.logFile = root_ + "/program.log";
  child_ = Child(o);
}

std::optional<int> Program::WaitExit(std::chrono::milliseconds timeout) { return child_.Wait(timeout); }

void Program::Kill() {
  child_.Stop(std::chrono::milliseconds(200));
  if (TheMode().Wine()) StopWine();
}

void Program::StopWine() {
  // Everything Wine started for the program (its server, the desktop and the
  // services) ends with the case, whatever state the program was in.
  Env env = WineEnv(TheMode(), XServer::Get().Name());
  SpawnOptions o;
  o.env = env;
  o.argv = {"wineserver", "-k"};
  // The results are ignored: the destructor comes here even if Start never ran, when there may be
  // no server to end.
  RunToEnd(o, std::chrono::seconds(20));
  o.argv = {"wineserver", "-w"};
  RunToEnd(o, std::chrono::seconds(20));
}

std::string Program::Log() const { return ReadTextFile(root_ + "/program.log"); }

}  // namespace e2e
