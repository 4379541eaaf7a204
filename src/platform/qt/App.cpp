// The application object and the message loop.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "Backend.h"
#include "Fatal.h"
#include "Form.h"
#include "ServerMonitors.h"
#include "Grab.h"
#include "Icon.h"
#include "Keys.h"
#include "PostedQuit.h"
#include "QtMessages.h"
#include "Shm.h"
#include "X11.h"
#include "X11Backend.h"
#include "wm/Backdrop.h"

// Xlib after Qt: its macros would break Qt's headers.
#include <X11/Xlib.h>

namespace qtbackend {

namespace {
// Plain pointers: nothing of Qt's may be destroyed after Finalize, at exit.
QApplication* gApp = nullptr;
KeyPreview* gKeys = nullptr;
qtcommon::PostedQuit* gQuit = nullptr;

void TearDown() {
  QtForm::ReleaseAllNative();
  CloseSpareSegments();
  if (!gApp) return;
  gApp->removeEventFilter(gKeys);
  delete gQuit;
  delete gKeys;
  gQuit = nullptr;
  gKeys = nullptr;
  delete gApp;
  gApp = nullptr;
}

// The program's forms die with the application object, a static, after Qt's
// own statics are gone; a native window destroyed then crashes. So once the
// loop has its quit, the native side goes at exit before Qt's statics do:
// those made by now are destroyed after exit handlers registered now.
bool gQuitTaken = false;

void TearDownAtExit() {
  if (!gQuitTaken) std::atexit(TearDown);
  gQuitTaken = true;
}

// Any other exit() before the quit comes from below us: Qt's when the X connection
// breaks (the server died, the session ended), Xlib's on an I/O error. The
// forms then die as statics after Qt's own are gone, which crashes (a core
// instead of the exit code). Nothing can be shown any more: end here.
void EndIfCutOff() {
  if (gQuitTaken || !gApp) return;  // a planned end, or Finalize has run
  backend::Fatal({});  // what broke has said so
}

bool TakeQuit() {
  if (!gQuit || !gQuit->Take()) return false;
  TearDownAtExit();
  return true;
}

// NOTE: Qt asks for the session bus (for accessibility); with no bus address
// libdbus then runs "dbus-launch --autolaunch", which starts a bus daemon that
// nobody asked for. A bus that is there (named, or at its standard place)
// is still used; otherwise the bus is an address that cannot be reached.
void NoBusAutolaunch() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}
}  // namespace

void X11Backend::Initialize() {
  if (gApp) return;
  // The backend speaks X11 itself (grab, shape, physical placement), so Qt
  // must too: under Wayland through XWayland. A QT_QPA_PLATFORM meant for
  // other Qt programs (wayland, set session-wide) is overridden: on any other
  // Qt platform this backend cannot work, and Qt would abort without a word
  // of ours when that platform is missing.
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display)
    backend::Fatal("needs an X11 display (X11 or XWayland), and DISPLAY is not set");
  Display* probe = XOpenDisplay(nullptr);
  if (!probe) {
    const std::string why = std::string("cannot open the X11 display \"") + display +
                            "\" named by DISPLAY (is an X server or XWayland running there, and may you use it?)";
    backend::Fatal(why);
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  NoBusAutolaunch();
  static int argc = 1;
  static char name[] = "quillglass";
  static char* argv[] = {name, nullptr};
  qtcommon::QuietQtNotices();
  gApp = new QApplication(argc, argv);
  // Both while the program starts.
  Backdrop::StartEarly(probe);
  StartAppIcon();
  std::atexit(EndIfCutOff);
  if (!x11::display()) backend::Fatal("needs Qt's xcb platform (X11 or XWayland), which did not start");
  // Forms come and go (an overlay for each capture); only the posted quit ends.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // NOTE: the icon of every window of the program but the veil, which sets
  // its own (Form.cpp): given once the program is in its loop, the veil on
  // the screen, rather than to each window as it is made. The pin gets it
  // long before it is shown.
  QTimer::singleShot(0, gApp, [] { QGuiApplication::setWindowIcon(AppIcon()); });
  gKeys = new KeyPreview;
  gApp->installEventFilter(gKeys);
  gQuit = new qtcommon::PostedQuit;
  if (OnXWayland()) {
    const std::string why = ReadDesktopThroughPortal();
    if (!why.empty()) EndForUnreadableScreen(why);
  }
}

void X11Backend::EndForUnreadableScreen(const std::string& why) {
  // Nothing more is shown and nothing saved: the program ends here.
  std::fprintf(stderr, "quillglass: %s\n", why.c_str());
  std::fflush(stderr);
  QtForm::ReleaseAllNative();
  X11Backend().ShowErrorBox("Quillglass", why);
  TearDown();
  std::_Exit(1);
}

void X11Backend::Finalize() { TearDown(); }

bool X11Backend::HandleMessage() {
  // A quit retrieved inside a nested loop (an interactive move, an error
  // box) ends the next wait instead.
  if (TakeQuit()) return false;
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return !TakeQuit();
}

void X11Backend::PostQuit() {
  if (gQuit) gQuit->Post();
}

void X11Backend::ShowErrorBox(const std::string& title, const std::string& message) {
  if (!gApp) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
    return;
  }
  // The box takes the keyboard while it is up; then it goes back.
  QPointer<QWindow> active = QGuiApplication::focusWindow();
  QtForm* grabber = QtForm::KeyboardOwner();
  if (grabber) grabber->HoldKeyboard(false);
  QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(message));
  if (grabber && backend::Lives(grabber))
    grabber->HoldKeyboard(true);
  else if (active && active->isVisible())
    active->requestActivate();
}

TRect X11Backend::VirtualDesktop() { return x11::RootGeometry(); }

TPoint X11Backend::CursorPos() { return x11::QueryPointer(); }

uint64_t X11Backend::Milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool X11Backend::ReleaseCapture() {
  QtForm::ReleaseAllPointerGrabs();
  return true;
}

}  // namespace qtbackend
