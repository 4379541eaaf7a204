/*
 * Runs a headless GNOME Shell session inside a temporary folder and drives it from a test. The
 * constructor brings up two private buses, PipeWire, WirePlumber and the shell in that order,
 * since the later ones need the sockets of the earlier ones. Pointer and key events then go
 * through a Mutter remote desktop session, tied to a screen cast that gives them their
 * coordinates. Failures are not thrown but gathered in error_, which also decides at the end
 * whether the folder is deleted or kept. The paths, the X display's name and its authority file
 * are filled in during the start, so the environment handed to clients is complete only after it.
 */
#include "GnomeShell.h"

#include <sys/mount.h>
#include <unistd.h>

#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <X11/Xlib.h>

namespace gnome::test {

namespace {

using namespace std::chrono_literals;

// Start puts the socket's path in place of @SOCKET@ and saves the text as the daemon's
// configuration. The policy lets anyone own any name and send to anyone, so services can claim
// their names without policy files of their own.
const char* kSystemBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/><allow user="*"/></policy>
</busconfig>
)";

// Polls about every 20 ms. The condition is tested before the clock, so it runs at least once even
// with a limit of zero, and one that comes true during the last sleep still counts. The limit does
// not interrupt a slow condition.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// NOTE: GNOME Shell 43 starts ibus-daemon itself (the suite has no systemd
// user manager to run it) with a child-setup callback in JavaScript, which
// can deadlock in the forked child before its exec; the shell then waits on
// that child's pipe for good and never finishes starting (about one session
// in 60 here). A child of the shell still running the shell's own program
// after a while is such a child: ending it lets the shell go on, as if the
// daemon had started and gone.
class StuckSpawns {
 public:
  // The shell's program is read here, once. If it cannot be read it stays empty, and EndThem then
  // ends nothing.
  explicit StuckSpawns(pid_t shell) : shell_(shell), program_(ExeOf(shell)) {}
  // Has to be called again and again: the first call that meets a child just notes the time, and a
  // later one ends it. A child first seen at 5.0 s and still running the shell's program is killed
  // by the first call after 7.0 s.
  void EndThem() {
    const auto now = std::chrono::steady_clock::now();
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
      const std::string name = e.path().filename().string();
      // /proc also holds entries that are not processes; std::stoi would throw on a name such as
      // "self".
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::stoi(name);
      // A process may vanish between the listing and these reads. Its link then reads as an empty
      // path, which never equals a non-empty program_, so it is skipped.
      if (ParentOf(pid) != shell_ || program_.empty() || ExeOf(pid) != program_) continue;
      // emplace leaves an existing entry alone, so this is the time of the first sight, not of the
      // latest.
      const auto seen = seen_.emplace(pid, now).first->second;
      // Between fork and exec a healthy child runs the shell's program too; the two seconds keep
      // it from being killed in that moment.
      if (now - seen > 2s && kill(pid, SIGKILL) == 0)
        std::fprintf(stderr, "[ gnome   ] ended the shell's child %d, stuck before its exec\n", int(pid));
    }
  }

 private:
  // With the error code passed in, a link that is gone or unreadable gives an empty string instead
  // of an exception.
  static std::string ExeOf(pid_t pid) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
  }
  static pid_t ParentOf(pid_t pid) {
    // The field after the command's closing parenthesis and the state.
    const std::string stat = e2e::ReadTextFile("/proc/" + std::to_string(pid) + "/stat");
    // The command's name may itself hold blanks and parentheses, so the search is for the last
    // one. From "812 (a) b) S 640 ..." the rest is " S 640 ...", which gives the state S and the
    // parent 640.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
  }
  pid_t shell_;
  std::string program_;
  // When a child was first seen still running the shell's program, by process id.
  std::map<pid_t, std::chrono::steady_clock::time_point> seen_;
};

}  // namespace

// A caller learns of a failure from error_, not from an exception: empty means the session is up.
// Later calls such as SetScale set it too, and then the destructor keeps the folder as well.
GnomeShell::GnomeShell(const std::vector<Monitor>& monitors, bool permitted) {
  // An array and not a string literal, because mkdtemp writes the final name into it.
  char tmpl[] = "/tmp/quillglass-gnome.XXXXXX";
  if (!mkdtemp(tmpl)) {
    error_ = "mkdtemp failed";
    return;
  }
  dir_ = tmpl;
  // Start's own message is more exact, so the general one is used only when it left none.
  if (!Start(monitors, permitted) && error_.empty()) error_ = "GNOME Shell did not come up";
  // Its logs stay for a look at what went wrong.
  if (!error_.empty()) error_ += "\n(the session's logs are kept in " + dir_ + ")";
}

// Takes the session down in the reverse of its start: clients first, then the shell, then the
// media daemons, and the buses last, because the Stop call below still needs the session bus.
GnomeShell::~GnomeShell() {
  if (x_) XCloseDisplay(x_);
  if (bus_) {
    // Empty if the start ended before StartInput had its session; there is nothing to stop then.
    if (!session_.isEmpty())
      QDBusInterface(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), session_,
                     QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), *bus_)
          .call(QStringLiteral("Stop"));
    // Qt closes a named connection only when no QDBusConnection object refers to it any more. So
    // the name is copied, our object dropped, and the name released last.
    const QString name = bus_->name();
    bus_.reset();
    QDBusConnection::disconnectFromBus(name);
  }
  // GNOME Shell ignores SIGTERM: its group is killed after the grace.
  shell_.Stop(200ms);
  wireplumber_.Stop();
  pipewire_.Stop();
  sessionBus_.Stop();  // the portal and everything the bus started go with it below
  systemBus_.Stop();
  // The document portal mounts its file system in the runtime folder; one
  // killed with the session can leave the mount behind.
  if (!runtime_.empty()) umount2((runtime_ + "/doc").c_str(), MNT_DETACH);
  // The error code keeps a file that cannot be deleted from throwing out of the destructor.
  if (!dir_.empty() && error_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

// The environment for the session's daemons and for programs run in it: the test's own, with what
// points to a session replaced. It is built anew at each call. Before WaitForXWayland has run,
// DISPLAY and XAUTHORITY are empty strings in it.
e2e::Env GnomeShell::ClientEnv() const {
  e2e::Env env = e2e::CurrentEnv();
  env["XDG_RUNTIME_DIR"] = runtime_;
  env["HOME"] = home_;
  env["XDG_CONFIG_HOME"] = home_ + "/.config";
  // The bus addresses and the Wayland name below must match the sockets and the --wayland-display
  // option that Start uses.
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + runtime_ + "/bus";
  env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + runtime_ + "/system_bus";
  env["WAYLAND_DISPLAY"] = "wayland-qg";
  env["XDG_SESSION_TYPE"] = "wayland";
  env["XDG_CURRENT_DESKTOP"] = "GNOME";
  env["DISPLAY"] = xdisplay_;
  env["XAUTHORITY"] = xauthority_;
  // An inherited value would force a platform plugin on Qt programs, whatever the session offers.
  env.erase("QT_QPA_PLATFORM");
  return env;
}

std::string GnomeShell::Log() const { return e2e::Tail(e2e::ReadTextFile(shellLog_), 60); }

// Stops at the first step that fails, with error_ saying which. Children already started are
// members, so the destructor stops them.
bool GnomeShell::Start(const std::vector<Monitor>& monitors, bool permitted) {
  // Both paths must be set before the first ClientEnv call, which builds its values from them.
  runtime_ = dir_ + "/run";
  home_ = dir_ + "/home";
  std::filesystem::create_directories(runtime_);
  std::filesystem::create_directories(home_ + "/.config");
  // A runtime folder must be open to its owner alone; create_directories follows the umask and may
  // leave it wider.
  std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
  shellLog_ = dir_ + "/gnome-shell.log";

  // Without a system bus of its own GNOME Shell dies looking for logind.
  const std::string systemSocket = runtime_ + "/system_bus";
  {
    std::string config = kSystemBusConfig;
    // 8 is the length of "@SOCKET@".
    config.replace(config.find("@SOCKET@"), 8, systemSocket);
    std::ofstream(dir_ + "/system.conf") << config;
  }
  e2e::Env env = ClientEnv();
  // No X display exists yet. Erased, the two are unset for the children, where ClientEnv would
  // hand them empty values.
  env.erase("DISPLAY");
  env.erase("XAUTHORITY");
  // --nofork keeps the daemon in the process that Child started, so that stopping the child stops
  // the daemon.
  systemBus_ = e2e::Child({{"dbus-daemon", "--nofork", "--config-file=" + dir_ + "/system.conf"}, env,
                           dir_ + "/system-bus.log", {}, {}});
  sessionBus_ = e2e::Child({{"dbus-daemon", "--nofork", "--session", "--address=unix:path=" + runtime_ + "/bus"},
                            env, dir_ + "/session-bus.log", {}, {}});
  // The socket files are the sign that the daemons listen. Both share the one limit of 10 s.
  if (!WaitFor([&] { return Exists(systemSocket) && Exists(runtime_ + "/bus"); }, 10s)) {
    error_ = "the buses did not come up";
    return false;
  }
  // The screen cast in StartInput runs over PipeWire. WirePlumber is a client of it and so is
  // started only once its socket is there.
  pipewire_ = e2e::Child({{"pipewire"}, env, dir_ + "/pipewire.log", {}, {}});
  if (!WaitFor([&] { return Exists(runtime_ + "/pipewire-0"); }, 10s)) {
    error_ = "pipewire did not come up";
    return false;
  }
  wireplumber_ = e2e::Child({{"wireplumber"}, env, dir_ + "/wireplumber.log", {}, {}});

  // A headless shell has no outputs but the virtual ones given here: a monitor of 1280 by 720
  // becomes "--virtual-monitor=1280x720".
  std::vector<std::string> argv = {"gnome-shell", "--headless", "--wayland", "--wayland-display=wayland-qg"};
  for (const Monitor& m : monitors)
    argv.push_back("--virtual-monitor=" + std::to_string(m.width) + "x" + std::to_string(m.height));
  shell_ = e2e::Child({argv, env, shellLog_, {}, {}});
  if (!WaitForXWayland()) return false;

  // A connection of its own, by address: QDBusConnection::sessionBus() would reach the bus of the
  // test's environment instead. The object's address in the name keeps two live sessions apart.
  bus_ = std::make_unique<QDBusConnection>(
      QDBusConnection::connectToBus(QString::fromStdString("unix:path=" + runtime_ + "/bus"),
                                    QStringLiteral("gnome-shell-test-%1").arg(intptr_t(this))));
  if (!bus_->isConnected()) {
    error_ = "no session bus";
    return false;
  }
  // GNOME Shell answers a screenshot only to GNOME's own screenshot tool.
  bus_->registerService(QStringLiteral("org.gnome.Screenshot"));

  // Services the bus starts (the portal and its GNOME backend) take the
  // session's environment from the bus.
  QVariantMap activation;
  // Read from ClientEnv only now, after WaitForXWayland has found the display and its authority
  // file.
  for (const char* k : {"XDG_CURRENT_DESKTOP", "WAYLAND_DISPLAY", "HOME", "XDG_RUNTIME_DIR",
                        "DBUS_SYSTEM_BUS_ADDRESS", "XDG_SESSION_TYPE", "DISPLAY", "XAUTHORITY"})
    activation[k] = QString::fromStdString(ClientEnv()[k]);
  QDBusInterface dbus(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                      QStringLiteral("org.freedesktop.DBus"), *bus_);
  QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                  QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"),
                                                  QStringLiteral("UpdateActivationEnvironment"));
  // The bus wants a map of strings to strings (a{ss}). A QVariantMap would be sent as a{sv} and
  // not match, hence the copy into a second map.
  qDBusRegisterMetaType<QMap<QString, QString>>();
  QMap<QString, QString> envMap;
  for (auto it = activation.begin(); it != activation.end(); ++it) envMap[it.key()] = it.value().toString();
  m << QVariant::fromValue(envMap);
  // The call waits for the answer, so the environment is in place before the permission store,
  // below, can be started by the bus.
  bus_->call(m);

  // Without permission nothing is written, and the store of this fresh home holds no answer at
  // all, which is not the same as a stored "no".
  if (permitted && !SetScreenshotPermission(true)) {
    error_ = "the permission store did not answer";
    return false;
  }
  // Must come before the Tap, whose key goes through the session made here.
  if (!StartInput()) return false;
  // It starts in the Overview.
  Tap(kKeyEsc);
  // Time for the Overview to close; nothing is waited for that would tell its end.
  std::this_thread::sleep_for(600ms);
  return true;
}

// Waits twice, up to 30 s each: for the log to name the X display, then for the shell to say that
// it has started. Fills in xdisplay_ and xauthority_.
bool GnomeShell::WaitForXWayland() {
  // Mutter names the display in its log; its authority file lies in the
  // runtime folder.
  const QRegularExpression re(QStringLiteral("Using public X11 display (:[0-9]+)"));
  const bool up = WaitFor(
      [&] {
        // A shell that has ended will log nothing more, so the wait stops at once; the empty
        // xdisplay_ then marks the failure below.
        if (!shell_.Running()) return true;
        const auto match = re.match(QString::fromStdString(e2e::ReadTextFile(shellLog_)));
        if (!match.hasMatch()) return false;
        // A display logged as ":1" is kept as ":1", and its socket below becomes
        // "/tmp/.X11-unix/X1".
        xdisplay_ = match.captured(1).toStdString();
        return true;
      },
      30s);
  if (!up || xdisplay_.empty()) {
    error_ = "GNOME Shell named no X display: " + shell_.Describe() + "\n" + Log();
    return false;
  }
  // Only the start of the file's name is compared, as the rest is not known. With no match
  // xauthority_ stays empty.
  for (const auto& e : std::filesystem::directory_iterator(runtime_))
    if (e.path().filename().string().rfind(".mutter-Xwaylandauth", 0) == 0) xauthority_ = e.path().string();
  // Up once the shell has started (it says so), and the X socket is there.
  const std::string socket = "/tmp/.X11-unix/X" + xdisplay_.substr(1);
  // Made only now, when the log has proved that the shell runs its own program. Made right after
  // the fork, it could have noted the program of the test instead.
  StuckSpawns stuck(shell_.Pid());
  if (!WaitFor(
          [&] {
            // Each poll of this wait also gives EndThem the repeated calls from which it tells a
            // child's age.
            stuck.EndThem();
            return e2e::ReadTextFile(shellLog_).find("GNOME Shell started") != std::string::npos;
          },
          30s) ||
      !Exists(socket)) {
    // What the shell and its children wait on, for the kept logs: a stall
    // here ended at once when the group got SIGTERM, as if a child held it.
    const std::string group = std::to_string(shell_.Pid());
    // Lists threads too (-L), with the kernel function each one waits in (wchan). awk keeps the
    // heading and the rows whose process group is the shell's pid. It has to run here, while the
    // processes still exist: the destructor ends them.
    std::system(("ps -e -L -o pgid,pid,tid,ppid,stat,wchan:32,args | awk 'NR == 1 || $1 == " + group + "' > " + dir_ +
                 "/processes.txt 2>&1")
                    .c_str());
    error_ = "GNOME Shell did not start (its processes in processes.txt): " + Log();
    return false;
  }
  return true;
}

// Makes the remote desktop session that takes the input and a screen cast tied to it. The order
// matters: the cast needs the session's id, the area needs the cast, and Start comes last, when
// the stream exists.
bool GnomeShell::StartInput() {
  QDBusInterface rd(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                    QStringLiteral("org.gnome.Mutter.RemoteDesktop"), *bus_);
  QDBusReply<QDBusObjectPath> session = rd.call(QStringLiteral("CreateSession"));
  if (!session.isValid()) {
    error_ = "RemoteDesktop.CreateSession: " + session.error().message().toStdString();
    return false;
  }
  // Kept for the calls that send events, and for the destructor, which stops the session.
  session_ = session.value().path();
  QDBusInterface rds(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), session_,
                     QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), *bus_);
  const QString id = rds.property("SessionId").toString();
  QDBusInterface sc(QStringLiteral("org.gnome.Mutter.ScreenCast"), QStringLiteral("/org/gnome/Mutter/ScreenCast"),
                    QStringLiteral("org.gnome.Mutter.ScreenCast"), *bus_);
  // This id ties the cast to the input session; without it the stream could not serve as the space
  // for that session's pointer motion.
  QVariantMap props{{QStringLiteral("remote-desktop-session-id"), id}};
  QDBusReply<QDBusObjectPath> cast = sc.call(QStringLiteral("CreateSession"), props);
  if (!cast.isValid()) {
    error_ = "ScreenCast.CreateSession: " + cast.error().message().toStdString();
    return false;
  }
  QDBusInterface scs(QStringLiteral("org.gnome.Mutter.ScreenCast"), cast.value().path(),
                     QStringLiteral("org.gnome.Mutter.ScreenCast.Session"), *bus_);
  // The whole layout as one stream: absolute motion is then in layout
  // coordinates on every monitor.
  const QImage screen = Screenshot();
  // The screenshot is taken for its size alone: two monitors of 1280 by 720 side by side give an
  // area of 2560 by 720. It works only after Start has claimed the name of GNOME's screenshot
  // tool.
  if (screen.isNull()) {
    error_ = "no screenshot from GNOME Shell";
    return false;
  }
  QDBusReply<QDBusObjectPath> stream =
      scs.call(QStringLiteral("RecordArea"), 0, 0, screen.width(), screen.height(), QVariantMap{});
  if (!stream.isValid()) {
    error_ = "ScreenCast.RecordArea: " + stream.error().message().toStdString();
    return false;
  }
  // MoveTo names this stream with each motion, as absolute positions are relative to a stream.
  stream_ = stream.value().path();
  QDBusMessage started = rds.call(QStringLiteral("Start"));
  if (started.type() == QDBusMessage::ErrorMessage) {
    error_ = "RemoteDesktop.Start: " + started.errorMessage().toStdString();
    return false;
  }
  std::this_thread::sleep_for(300ms);
  return true;
}

// Has the shell write a PNG into the session's folder, loads it and deletes it. The result is a
// null image on failure, which callers must test for.
QImage GnomeShell::Screenshot() {
  // The count gives each shot a new name, so a file left over from an earlier one is never read in
  // its place.
  static int n = 0;
  const QString file = QString::fromStdString(dir_) + QStringLiteral("/shot-%1.png").arg(++n);
  QDBusInterface shot(QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
                      QStringLiteral("org.gnome.Shell.Screenshot"), *bus_);
  QDBusMessage reply = shot.call(QStringLiteral("Screenshot"), false, false, file);
  // The shell can also fail without a D-Bus error: the first value of its reply says whether the
  // shot was taken.
  if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty() || !reply.arguments()[0].toBool())
    return {};
  QImage image(file);
  QFile::remove(file);
  // One fixed pixel format, whatever the PNG was stored in, so that pixels of two shots can be
  // compared. A null image stays null.
  return image.convertToFormat(QImage::Format_RGB32);
}

// Takes layout coordinates: the stream starts at 0, 0 and covers the whole layout. The method's
// signature asks for doubles. An error in the reply is not reported, here or in Button and Key.
void GnomeShell::MoveTo(int x, int y) {
  QDBusInterface(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), session_,
                 QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), *bus_)
      .call(QStringLiteral("NotifyPointerMotionAbsolute"), stream_, double(x), double(y));
}

// The pointer's place as the session's X server tells it. The connection is opened at the first
// call and kept until the destructor. Gives nothing without a display, or when the query fails.
std::optional<QPoint> GnomeShell::XPointer() {
  if (!x_ && !xdisplay_.empty()) {
    // Xlib takes the cookie's file from the environment as it connects.
    const char* was = std::getenv("XAUTHORITY");
    // Copied, because the setenv below may make the pointer from getenv invalid.
    const std::string before = was ? was : "";
    setenv("XAUTHORITY", xauthority_.c_str(), 1);
    x_ = XOpenDisplay(xdisplay_.c_str());
    // Put back as it was, unset included, or programs the test starts later would inherit this
    // session's file.
    if (was)
      setenv("XAUTHORITY", before.c_str(), 1);
    else
      unsetenv("XAUTHORITY");
  }
  // A failed connection leaves x_ null, so the next call tries again.
  if (!x_) return std::nullopt;
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(x_, DefaultRootWindow(x_), &root, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
  return QPoint(rx, ry);
}

// Sends one half of a click: the button stays down until a second call with false.
void GnomeShell::Button(int code, bool pressed) {
  QDBusInterface(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), session_,
                 QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), *bus_)
      .call(QStringLiteral("NotifyPointerButton"), code, pressed);
}

// Qt picks the D-Bus type from the C++ one, and this method takes an unsigned code, hence the
// cast; the one for buttons takes a signed one.
void GnomeShell::Key(int code, bool pressed) {
  QDBusInterface(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), session_,
                 QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), *bus_)
      .call(QStringLiteral("NotifyKeyboardKeycode"), uint(code), pressed);
}

// Reads the monitors' current state, writes a new layout with the same monitors in one row at this
// scale, and applies it. On failure error_ holds what gdbus printed.
bool GnomeShell::SetScale(int scale) {
  // The call's arguments are nested structures: gdbus takes them as text.
  auto gdbus = [&](const std::vector<std::string>& args, std::string& out) {
    // Removed before each run, so that the text read afterwards comes from this call. ClientEnv
    // makes --session mean this session's bus and not the test's.
    const std::string log = dir_ + "/gdbus.log";
    std::filesystem::remove(log);
    std::vector<std::string> argv = {"gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig",
                                     "--object-path", "/org/gnome/Mutter/DisplayConfig", "--method"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto code = e2e::RunToEnd({argv, ClientEnv(), log, {}, {}}, 10s);
    out = e2e::ReadTextFile(log);
    return code && *code == 0;
  };
  std::string state;
  if (!gdbus({"org.gnome.Mutter.DisplayConfig.GetCurrentState"}, state)) {
    error_ = "GetCurrentState: " + state;
    return false;
  }
  const QString text = QString::fromStdString(state);
  // The state begins with a serial number, which has to be handed back when a layout is applied,
  // so that Mutter can refuse one based on an outdated state.
  const auto serial = QRegularExpression(QStringLiteral("^\\(uint32 ([0-9]+),")).match(text);
  QString logical;
  int x = 0;
  auto monitor = QRegularExpression(QStringLiteral("\\(\\('(Meta-[0-9]+)'[^\\]]*\\[\\('([0-9x@.]+)', ([0-9]+),"))
                     .globalMatch(text);
  while (monitor.hasNext()) {
    const auto m = monitor.next();
    // With scale 2 and two monitors 1280 wide, the entries begin "(0, 0, 2.0, uint32 0, true" and
    // ", (1280, 0, 2.0, uint32 0, false": the first is the primary one, and x grows by the mode's
    // full width, not divided by the scale.
    logical += QStringLiteral("%1(%2, 0, %3.0, uint32 0, %4, [('%5', '%6', @a{sv} {})])")
                   .arg(logical.isEmpty() ? "" : ", ")
                   .arg(x)
                   .arg(scale)
                   .arg(logical.isEmpty() ? "true" : "false")
                   .arg(m.captured(1), m.captured(2));
    x += m.captured(3).toInt();
  }
  if (!serial.hasMatch() || logical.isEmpty()) {
    error_ = "no monitors in " + state;
    return false;
  }
  std::string said;
  if (!gdbus({"org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig", serial.captured(1).toStdString(), "1",
              "[" + logical.toStdString() + "]", "@a{sv} {}"},
             said)) {
    error_ = "ApplyMonitorsConfig: " + said;
    return false;
  }
  // Time for the shell to lay itself out anew after the change.
  std::this_thread::sleep_for(800ms);
  return true;
}

// Stores an answer to the portal's question about screenshots, yes or no. The first "true" lets
// the store create the table, which a fresh home lacks. Needs the bus connection made in Start.
bool GnomeShell::SetScreenshotPermission(bool yes) {
  QDBusInterface store(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                       QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                       QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), *bus_);
  QDBusMessage r = store.call(QStringLiteral("SetPermission"), QStringLiteral("screenshot"), true,
                              QStringLiteral("screenshot"), QString(),
                              QStringList{yes ? QStringLiteral("yes") : QStringLiteral("no")});
  return r.type() != QDBusMessage::ErrorMessage;
}

// Takes the stored answer away, which differs from storing "no": afterwards there is none for the
// portal to go by.
bool GnomeShell::ForgetScreenshotPermission() {
  QDBusInterface store(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                       QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                       QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), *bus_);
  QDBusMessage r = store.call(QStringLiteral("DeletePermission"), QStringLiteral("screenshot"),
                              QStringLiteral("screenshot"), QString());
  return r.type() != QDBusMessage::ErrorMessage;
}

}  // namespace gnome::test
