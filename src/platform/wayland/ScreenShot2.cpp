#include "ScreenShot2.h"

#include "Outputs.h"
#include "Shots.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QVariantMap>

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qg::wayland {

namespace {

// KWin copies an output in its compositing thread and answers at once; the
// bytes follow down the pipe. A 4K output under software rendering takes a
// few hundred ms; this is for a KWin that hangs.
constexpr int kCallTimeoutMs = 10000;
constexpr int kPipeTimeoutMs = 10000;

std::string ownPath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, std::size_t(n)) : std::string("this program");
}

// What KWin's refusal means and what to do about it.
std::string refusal(const QDBusMessage& reply) {
  const std::string self = ownPath();
  return "KWin does not let this copy of quillglass (" + self + ") read the screen (" +
         reply.errorMessage().toStdString() +
         "). KWin lets a program read the screen only when a desktop entry of it names its full path in Exec= "
         "and has the line X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2. Run the installed "
         "quillglass, whose entry has it, or give this copy such an entry in ~/.local/share/applications.";
}

WaylandError callError(const QDBusMessage& reply, const std::string& what) {
  const QString name = reply.errorName();
  if (name == QLatin1String("org.kde.KWin.ScreenShot2.Error.NoAuthorized"))
    return {WaylandError::Kind::NotAllowed, refusal(reply)};
  // KWin gives up a read of an output that changes or goes meanwhile.
  if (name == QLatin1String("org.kde.KWin.ScreenShot2.Error.Cancelled"))
    return {WaylandError::Kind::OutputGone, "KWin gave up reading " + what + ", which changed meanwhile"};
  if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
      name == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
      name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject"))
    return {WaylandError::Kind::CompositorGone,
            "KWin's screenshot interface went away while reading " + what + " (" + reply.errorMessage().toStdString() +
                ")"};
  return {WaylandError::Kind::CopyFailed,
          "KWin could not read " + what + ": " + name.toStdString() + ": " + reply.errorMessage().toStdString()};
}

// Reads the pipe until `want` bytes came, or its end; false on a silent
// pipe or a read error.
bool readAll(int fd, std::size_t want, std::vector<unsigned char>& into, std::string& why) {
  into.resize(want);
  std::size_t got = 0;
  while (got < want) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, kPipeTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      why = ready == 0 ? "KWin sent no picture within 10 s" : std::string("poll: ") + std::strerror(errno);
      return false;
    }
    const ssize_t n = read(fd, into.data() + got, want - got);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      why = n == 0 ? "KWin's picture ended early" : std::string("read: ") + std::strerror(errno);
      return false;
    }
    got += std::size_t(n);
  }
  return true;
}

int intOf(const QVariantMap& map, const char* key) { return map.value(QLatin1String(key)).toInt(); }

// One call of the interface: the method, its leading arguments, then the
// options and the pipe; the shot as described and sent.
WaylandError capture(QDBusConnection& bus, const QString& method, QList<QVariant> args, const std::string& what, OutputShot& shot) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return {WaylandError::Kind::CopyFailed, std::string("no pipe for the screen's picture: ") + std::strerror(errno)};
  QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kScreenShotService), QLatin1String(kScreenShotPath),
                                                     QLatin1String(kScreenShotInterface), method);
  QVariantMap options;
  options.insert(QStringLiteral("native-resolution"), true);
  options.insert(QStringLiteral("include-cursor"), false);
  options.insert(QStringLiteral("include-decoration"), false);
  options.insert(QStringLiteral("include-shadow"), false);
  args << options << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
  call.setArguments(args);
  close(fds[1]);
  QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  // Our copies of the pipe's far end go with the messages: the end of the
  // pipe is then KWin's.
  call = QDBusMessage();
  WaylandError error;
  if (reply.type() != QDBusMessage::ReplyMessage) {
    error = callError(reply, what);
  } else {
    // An a{sv} in a message we made ourselves comes as a D-Bus argument.
    const QVariant first = reply.arguments().value(0);
    const QVariantMap results =
        first.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(first.value<QDBusArgument>()) : first.toMap();
    shot.format = std::uint32_t(intOf(results, "format"));
    shot.width = intOf(results, "width");
    shot.height = intOf(results, "height");
    shot.stride = intOf(results, "stride");
    std::string why;
    if (shot.width <= 0 || shot.height <= 0 || shot.stride < shot.width * 4)
      error = {WaylandError::Kind::CopyFailed, "KWin described the picture of " + what + " oddly (" +
                                                     std::to_string(shot.width) + "x" + std::to_string(shot.height) +
                                                     ", stride " + std::to_string(shot.stride) + ")"};
    else if (!readAll(fds[0], shotSize(shot), shot.bytes, why))
      error = {WaylandError::Kind::CopyFailed, "reading " + what + ": " + why};
  }
  close(fds[0]);
  return error;
}

class ScreenShot2Reader final : public ScreenReader {
 public:
  ScreenShot2Reader(wl_display* display, OutputList& outputs, QDBusConnection bus)
      : display_(display), outputs_(outputs), bus_(std::move(bus)) {}

  ScreenRead read(PixelRect desktop, bool negative, std::uint32_t outside) override {
    ScreenRead result;
    if (desktop.empty()) return result;
    // A round trip: KWin has handled every request sent before (the veil
    // gone), and paints the screen it reads after them.
    if (wl_display_roundtrip(display_) < 0) {
      result.error = connectionError(display_);
      return result;
    }
    std::vector<Output> outputs;
    for (const Output* o : outputs_.outputs()) outputs.push_back(*o);
    std::vector<OutputGeometry> geometries;
    for (const Output& o : outputs) geometries.push_back(o.geometry);
    std::vector<OutputShot> shots(outputs.size());
    std::vector<const OutputShot*> given(outputs.size(), nullptr);
    for (const OutputPart& part : placeRect(geometries, desktop)) {
      if (given[part.output]) continue;
      const Output& o = outputs[part.output];
      OutputShot& shot = shots[part.output];
      result.error = capture(bus_, QStringLiteral("CaptureScreen"), {QString::fromStdString(o.name)}, "output " + o.name, shot);
      if (!result.error) {
        const std::string why = checkShot(shot, o.geometry, o.name);
        if (!why.empty()) result.error = {WaylandError::Kind::OutputGone, why};
      }
      if (result.error) return result;
      given[part.output] = &shot;
    }
    result.pixels = assembleShots(geometries, given, desktop, negative, outside);
    return result;
  }

 private:
  wl_display* display_;
  OutputList& outputs_;
  QDBusConnection bus_;
};

QDBusConnection busAt(const std::string& address) {
  if (address.empty()) return QDBusConnection::sessionBus();
  return QDBusConnection::connectToBus(QString::fromStdString(address), QString::fromStdString("quillglass " + address));
}

// Whether a session bus is named: without one, D-Bus would start one of its
// own (dbus-launch), a process the program must not leave behind.
bool sessionBusNamed() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

bool offered(QDBusConnection& bus, std::string& why) {
  if (!bus.isConnected()) {
    why = "no D-Bus session bus (" + bus.lastError().message().toStdString() + ")";
    return false;
  }
  QDBusMessage get = QDBusMessage::createMethodCall(QLatin1String(kScreenShotService), QLatin1String(kScreenShotPath),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << QLatin1String(kScreenShotInterface) << QStringLiteral("Version");
  const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    why = "no " + std::string(kScreenShotInterface) + " on the session bus (" + reply.errorMessage().toStdString() + ")";
    return false;
  }
  return true;
}

}  // namespace

bool screenShotOffered(const std::string& busAddress, std::string& why) {
  if (busAddress.empty() && !sessionBusNamed()) {
    why = "no D-Bus session bus";
    return false;
  }
  QDBusConnection bus = busAt(busAddress);
  return offered(bus, why);
}

std::unique_ptr<ScreenReader> makeScreenShot2Reader(wl_display* display, OutputList& outputs, WaylandError& error,
                                                    const std::string& busAddress) {
  std::string why;
  if (busAddress.empty() && !sessionBusNamed()) {
    error = {WaylandError::Kind::Unsupported,
             "the compositor offers no zwlr_screencopy_manager_v1, and there is no D-Bus session bus"};
    return nullptr;
  }
  QDBusConnection bus = busAt(busAddress);
  if (!offered(bus, why)) {
    error = {WaylandError::Kind::Unsupported, "the compositor offers no zwlr_screencopy_manager_v1, and " + why};
    return nullptr;
  }
  // A pixel's read shows whether KWin lets us read at all, before the veil
  // is shown rather than at the first pin.
  const std::vector<const Output*> all = outputs.outputs();
  if (all.empty()) {
    error = {WaylandError::Kind::OutputGone, "the compositor shows no output"};
    return nullptr;
  }
  OutputShot shot;
  const OutputGeometry& first = all.front()->geometry;
  error = capture(bus, QStringLiteral("CaptureArea"), {first.logicalX, first.logicalY, 1u, 1u}, "the screen", shot);
  if (error) return nullptr;
  return std::make_unique<ScreenShot2Reader>(display, outputs, std::move(bus));
}

}  // namespace qg::wayland
