// The program's release to picture on a headless KWin at 3840x2160 (started
// here), beside a bare client that does the same work (takes a layer surface
// away, reads the output through KWin's screenshot interface, shows the
// picture in a layer surface). The screen is watched at one pixel through
// the same interface, so a figure is known to within one of KWin's frames.
#include "HeadlessKWin.h"
#include "Process.h"
#include "ScreenShot2.h"
#include "TestClient.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

#include <linux/input-event-codes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace qg::wayland;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 3840, kHeight = 2160;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
// Takes its own copy, so sorting leaves the caller's rounds in order. An even count gives the
// upper of the two middle values: of four, v[2]. An empty list gives -1, the same mark until uses
// for a miss.
double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One pixel of the screen, through CaptureArea; 0 when it could not be read.
std::uint32_t pixelAt(QDBusConnection& bus, int x, int y) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return 0;
  QDBusMessage call = QDBusMessage::createMethodCall(kScreenShotService, kScreenShotPath, kScreenShotInterface,
                                                     QStringLiteral("CaptureArea"));
  QVariantMap options;
  options.insert(QStringLiteral("native-resolution"), true);
  // The C++ types pick the D-Bus signature: x and y go as signed integers, width and height as
  // unsigned, hence 1u.
  call << x << y << 1u << 1u << options << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
  // QDBusUnixFileDescriptor holds a duplicate, so our own write end can go at once.
  close(fds[1]);
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  // Dropping the message closes its duplicate of the write end too. While that stayed open here, a
  // writer that closed without sending anything would leave the poll below waiting its full 5 s
  // instead of seeing the hang-up.
  call = QDBusMessage();
  std::uint32_t px = 0;
  if (reply.type() == QDBusMessage::ReplyMessage) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 5000) > 0 && read(fds[0], &px, 4) != 4) px = 0;
  }
  close(fds[0]);
  // The top byte is forced on, so later comparisons depend on colour alone.
  return px | 0xff000000u;
}

// Captures back to back, without a sleep, and counts from start rather than from its own call. The
// clock is read after a matching capture returns, so that capture's time is included. The watched
// pixel is (1937, 1089), a little off the centre.
double until(QDBusConnection& bus, Clock::time_point start, const std::function<bool(std::uint32_t)>& done) {
  while (Clock::now() - start < std::chrono::seconds(10))
    if (done(pixelAt(bus, kWidth / 2 + 17, kHeight / 2 + 9))) return ms(Clock::now() - start);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string program, bare;
  int rounds = 5;
  // Arguments are read in pairs: a last key without a value is ignored, and an unknown key is
  // skipped with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--program") program = fs::canonical(argv[i + 1]);
    else if (key == "--bare") bare = fs::canonical(argv[i + 1]);
    else if (key == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  if (program.empty() || bare.empty()) {
    std::fprintf(stderr, "usage: %s --program quillglass --bare bare_kwin_pin [--rounds N]\n", argv[0]);
    return 2;
  }
  // Both let in as an installed copy is, by a desktop entry naming them.
  char tmpl[] = "/tmp/qg-kwin-bench-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  fs::create_directories(dir + "/share/applications");
  fs::create_directories(dir + "/config/quillglass");
  fs::create_directories(dir + "/run");
  fs::permissions(dir + "/run", fs::perms::owner_all);
  // Full opacity is needed because pinned below accepts only the exact negative; a blended picture
  // would never match. The temporary stream is closed at the end of the statement, so the file is
  // complete before a program starts.
  std::ofstream(dir + "/config/quillglass/quillglass.ini") << "[Options]\nOpacityImage=255\n";
  for (const auto& [name, exe] : {std::pair{"quillglass", program}, std::pair{"bare", bare}})
    std::ofstream(dir + "/share/applications/" + name + ".desktop")
        << "[Desktop Entry]\nType=Application\nName=" << name
        << "\nX-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\nExec=" << exe << "\n";
  // Lives outside the block, whose end shuts down the client and KWin before the directory they
  // use is removed.
  int status = 0;
  {
    qg::wayland::test::HeadlessKWin kwin({kWidth, kHeight, 1, "1", {}}, {dir + "/share"});
    qg::wayland::test::TestClient client(kwin.socket());
    if (!kwin.error().empty() || !client.error().empty() || !client.paintBackgrounds()) {
      std::fprintf(stderr, "error: %s%s\n", kwin.error().c_str(), client.error().c_str());
      fs::remove_all(dir);
      return 1;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(kwin.bus()), QStringLiteral("bench"));
    std::uint32_t desktop = 0;
    std::string why;
    // Up to 200 tries 50 ms apart, about 10 s, since the reference pixel read next needs the
    // interface to answer.
    for (int i = 0; i < 200 && !screenShotOffered(kwin.bus(), why); ++i) usleep(50000);
    desktop = pixelAt(bus, kWidth / 2 + 17, kHeight / 2 + 9);
    auto launch = [&](const std::string& exe) {
      e2e::SpawnOptions o;
      o.argv = {exe};
      o.env = {{"PATH", "/usr/bin:/bin"},          {"HOME", dir},
               {"XDG_CONFIG_HOME", dir + "/config"}, {"XDG_RUNTIME_DIR", dir + "/run"},
               {"WAYLAND_DISPLAY", kwin.socket()},   {"DBUS_SESSION_BUS_ADDRESS", kwin.bus()}};
      o.logFile = dir + "/log";
      return e2e::Child(o);
    };
    auto changed = [desktop](std::uint32_t px) { return px != desktop; };
    // Flips the colour bits and keeps the top byte: a desktop of 0xff204060 is awaited as
    // 0xffdfbf9f.
    auto pinned = [desktop](std::uint32_t px) { return px == (desktop ^ 0x00ffffffu); };
    auto gone = [desktop](std::uint32_t px) { return px == desktop; };
    std::vector<double> ours, theirs;
    for (int i = 0; i < rounds; ++i) {
      {
        e2e::Child p = launch(program);
        // The drag must not begin before the program has visibly changed the screen. Giving up
        // here leaves ours short, which is reported at the end.
        if (until(bus, Clock::now(), changed) < 0) break;
        client.movePointer(0, 0);
        client.button(BTN_MIDDLE, true);
        client.movePointer(kWidth / 2, kHeight / 2);
        client.movePointer(kWidth - 1, kHeight - 1);
        // Taken after the drag from corner to corner, so only the release and what follows it are
        // timed.
        const auto t0 = Clock::now();
        client.button(BTN_MIDDLE, false);
        ours.push_back(until(bus, t0, pinned));
        p.Stop();
        // The desktop has to be back before the next launch, or changed would be met at once by
        // the old picture.
        until(bus, Clock::now(), gone);
      }
      {
        e2e::Child b = launch(bare);
        if (until(bus, Clock::now(), changed) < 0) break;
        const auto t0 = Clock::now();
        // Sent only after the client's surface is seen: SIGUSR1 ends a process that has not yet
        // set a handler.
        kill(b.Pid(), SIGUSR1);
        theirs.push_back(until(bus, t0, pinned));
        b.Stop();
        until(bus, Clock::now(), gone);
      }
    }
    // Decimal megabytes at four bytes a pixel: 3840 x 2160 x 4 is 33.2 MB.
    std::printf("KWin: headless (OpenGL on llvmpipe), output %dx%d, picture %.1f MB\n\n", kWidth, kHeight,
                double(kWidth) * kHeight * 4 / 1e6);
    std::printf("pin of the whole screen (median of %zu)           ms    x bare\n", ours.size());
    std::printf("quillglass: release to picture on the screen  %7.1f  %8.2f\n", median(ours),
                median(ours) / median(theirs));
    std::printf("bare client: the same work                    %7.1f      1.00\n", median(theirs));
    // Comparing doubles exactly works here because until returns a literal -1 on a timeout.
    const bool missed = ours.size() < std::size_t(rounds) || std::count(ours.begin(), ours.end(), -1.0) ||
                        std::count(theirs.begin(), theirs.end(), -1.0);
    if (missed) {
      std::printf("(some rounds saw nothing within 10 s)\n%s\n", e2e::ReadTextFile(dir + "/log").c_str());
      status = 1;
    }
  }
  fs::remove_all(dir);
  return status;
}
