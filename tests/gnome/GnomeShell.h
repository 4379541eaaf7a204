#pragma once
// A headless GNOME Shell for the tests, with everything a desktop session
// gives it: a runtime folder, a session bus and a private system bus of its
// own, pipewire (for mutter's remote desktop), the screenshot portal, and
// XWayland. Input goes in through mutter's RemoteDesktop interface; the
// screen comes out through GNOME Shell's own screenshot interface, which
// answers only a caller that owns org.gnome.Screenshot (this harness does;
// the program never may).
#include <QDBusConnection>
#include <QImage>
#include <QString>
#include <QPoint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Process.h"

struct _XDisplay;

namespace gnome::test {

struct Monitor {
  int width, height;
};

class GnomeShell {
 public:
  // Starts it all and waits until XWayland is up and the Overview is left;
  // check error() afterwards. permitted: the permission store says yes to
  // screenshots for unsandboxed programs, as after a user's first Allow.
  explicit GnomeShell(const std::vector<Monitor>& monitors, bool permitted = true);
  ~GnomeShell();
  GnomeShell(const GnomeShell&) = delete;
  GnomeShell& operator=(const GnomeShell&) = delete;

  const std::string& error() const { return error_; }
  // For a client started in this session: the display, XAUTHORITY, buses,
  // runtime folder and home.
  e2e::Env ClientEnv() const;
  const std::string& Home() const { return home_; }
  const std::string& XDisplay() const { return xdisplay_; }
  std::string Log() const;

  // The whole screen as GNOME Shell composes it (no cursor).
  QImage Screenshot();
  // Input, in the layout's (logical) coordinates.
  void MoveTo(int x, int y);
  void Button(int evdevCode, bool pressed);
  void Key(int evdevCode, bool pressed);
  void Tap(int evdevCode) { Key(evdevCode, true), Key(evdevCode, false); }
  // Where XWayland has the pointer (its root's coordinates), none if it
  // cannot be asked. It hears of the pointer only while GNOME Shell gives
  // one of its windows the pointer: a window just shown may not have it yet.
  std::optional<QPoint> XPointer();
  // Every monitor at this scale (1 or 2), side by side, in mutter's layout
  // of physical pixels (GNOME's default); false, with error(), when mutter
  // refused.
  bool SetScale(int scale);
  // Absent or present in the permission store.
  bool SetScreenshotPermission(bool yes);
  bool ForgetScreenshotPermission();

  QDBusConnection& Bus() { return *bus_; }

 private:
  bool Start(const std::vector<Monitor>& monitors, bool permitted);
  bool StartInput();
  bool WaitForXWayland();

  std::string dir_, runtime_, home_, xdisplay_, xauthority_, shellLog_, error_;
  e2e::Child systemBus_, sessionBus_, pipewire_, wireplumber_, shell_;
  std::unique_ptr<QDBusConnection> bus_;
  _XDisplay* x_ = nullptr;  // XPointer's connection to XWayland
  QString session_, stream_;
};

// evdev codes
constexpr int kBtnLeft = 0x110, kBtnRight = 0x111, kBtnMiddle = 0x112;
constexpr int kKeyEsc = 1, kKeySpace = 57, kKeyEnter = 28, kKeyTab = 15, kKeyLeft = 105, kKeyRight = 106,
              kKeyHome = 102, kKeyEnd = 107;

}  // namespace gnome::test
