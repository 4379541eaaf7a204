// The native backend's application object and message loop: Qt is the event
// loop (the connection's socket on a QSocketNotifier) and the painter, on a
// Qt platform that opens no display of its own.
#include "Fatal.h"
#include "WaylandBackend.h"

#include "ErrorBox.h"
#include "Input.h"
#include "LayerForm.h"
#include "LookPaint.h"
#include "PostedQuit.h"
#include "QtMessages.h"
#include "Session.h"
#include "ShmMemory.h"

#include <wayland-client.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace qg::wayland {

namespace {

QGuiApplication* gApp = nullptr;
QSocketNotifier* gNotifier = nullptr;
qtcommon::PostedQuit* gQuit = nullptr;

void TearDown() {
  setShmMemoryWake(nullptr);
  CloseSession();
  delete gNotifier;
  gNotifier = nullptr;
  delete gQuit;
  gQuit = nullptr;
  delete gApp;
  gApp = nullptr;
}

// The program's application object ends (and calls Finalize) as a static,
// after Qt's own statics are gone, where deleting Qt's application crashes.
// So once the loop has its quit, the teardown is registered to run at exit
// before them: exit handlers run in reverse order of registration.
bool TakeQuit() {
  if (!gQuit || !gQuit->Take()) return false;
  static bool registered = false;
  if (!registered) std::atexit(TearDown);
  registered = true;
  return true;
}

// What the compositor sent: read, dispatched (the listeners only queue
// input), then handed to the forms.
void Read() {
  Session* s = session();
  if (!s) return;
  if (wl_display_dispatch(s->display) < 0) Fail(connectionError(s->display));
  s->input->Deliver();
  RedrawForms();
}

}  // namespace

void WaylandBackend::Initialize() {
  if (gApp) return;
  // Qt paints and runs the loop; the windows are ours. Its offscreen
  // platform talks to no display server.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "quillglass";
  static char* argv[] = {name, nullptr};
  qtcommon::QuietQtNotices();
  gApp = new QGuiApplication(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // Memory readied on its own thread: the loop looks again when some is.
  // Not after the program's end has begun (a fatal end need not tear down),
  // when the application may be going.
  setShmMemoryWake([] { QMetaObject::invokeMethod(gApp, [] {}, Qt::QueuedConnection); });
  std::atexit([] { setShmMemoryWake(nullptr); });
  Session& s = OpenSession();
  gNotifier = new QSocketNotifier(wl_display_get_fd(s.display), QSocketNotifier::Read);
  QObject::connect(gNotifier, &QSocketNotifier::activated, gNotifier, [] { Read(); });
  gQuit = new qtcommon::PostedQuit;
  if (s.refused) {
    // Before anything else is shown: a copy that cannot read the screen
    // would pin black or nothing. Said in a box and on stderr; nothing is
    // saved.
    ShowErrorBox("Quillglass cannot read the screen", s.refused.message);
    backend::Fatal("");  // the box has said it, on stderr too
  }
}

void WaylandBackend::Finalize() { TearDown(); }

bool WaylandBackend::HandleMessage() {
  if (TakeQuit()) return false;
  bool delivered = false;
  if (Session* s = session()) {
    // Events read by someone else (the screen reader's waits) first.
    if (wl_display_dispatch_pending(s->display) < 0) Fail(connectionError(s->display));
    delivered = s->input->Pending();
    s->input->Deliver();
  }
  RedrawForms();
  const bool prepared = PrepareAhead();
  // Input handled here may have ended what the caller loops for (a modal
  // form closed), and what a read of the screen took in is no longer on the
  // socket to wake the wait: back to the caller first, to wait next time.
  if (prepared || delivered) return !TakeQuit();
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return !TakeQuit();
}

void WaylandBackend::PostQuit() {
  if (gQuit) gQuit->Post();
}

void WaylandBackend::ShowErrorBox(const std::string& title, const std::string& message) {
  // On standard error too: the box goes with the program, a log stays.
  std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
  std::fflush(stderr);
  RunErrorBox(title, message);
}

int WaylandBackend::TextWidth(const std::string& font, int pixels, const std::string& text) {
  return qtcommon::TextWidth(font, pixels, text);
}

TRect WaylandBackend::VirtualDesktop() {
  Session* s = session();
  if (!s) return {};
  TRect all;
  bool first = true;
  for (const PixelRect& r : physicalRects(s->outputs->geometries())) {
    if (r.empty()) continue;
    const TRect t{r.x, r.y, r.x + r.width, r.y + r.height};
    all = first ? t
                : TRect{std::min(all.Left, t.Left), std::min(all.Top, t.Top), std::max(all.Right, t.Right),
                        std::max(all.Bottom, t.Bottom)};
    first = false;
  }
  return all;
}

TPoint WaylandBackend::CursorPos() {
  Session* s = session();
  return s ? s->input->Cursor() : TPoint{};
}

uint64_t WaylandBackend::Milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool WaylandBackend::ReleaseCapture() { return true; }

}  // namespace qg::wayland
