// The clipboard through the core data-device protocol: the picture is
// offered as PNG and served from here for as long as the program runs and
// nothing else is copied. Once the program ends it is gone, unless a
// clipboard manager took a copy as it was offered.
#include "Bitmap.h"
#include "Input.h"
#include "Session.h"
#include "WaylandBackend.h"

#include <wayland-client.h>

#include <QBuffer>
#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <memory>
#include <csignal>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace qg::wayland {

namespace {

constexpr const char* kPng = "image/png";

struct Offer {
  wl_data_source* source = nullptr;
  std::shared_ptr<const QByteArray> png;
};

wl_data_device* gDevice = nullptr;
Offer gOffer;

void Withdraw() {
  if (gOffer.source) wl_data_source_destroy(gOffer.source);
  gOffer = {};
}

// A reader takes its time (a chat program may read the picture as it
// pastes): the bytes go on a thread of their own, so the pin never waits
// for it. The thread ends with the write, or with the program.
void Send(std::shared_ptr<const QByteArray> png, int fd) {
  std::thread([png = std::move(png), fd] {
    // A reader that stops early (a paste given up) must not end the
    // program: SIGPIPE is this thread's, and blocked here the write says
    // EPIPE instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const char* at = png->constData();
    qsizetype left = png->size();
    while (left > 0) {
      const ssize_t n = write(fd, at, size_t(left));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the reader went
      at += n;
      left -= n;
    }
    close(fd);
  }).detach();
}

void onTarget(void*, wl_data_source*, const char*) {}
void onSend(void*, wl_data_source* source, const char* mime, int32_t fd) {
  if (source == gOffer.source && gOffer.png && std::strcmp(mime, kPng) == 0)
    Send(gOffer.png, fd);
  else
    close(fd);
}
// Something else was copied: ours is no longer the clipboard's.
void onCancelled(void*, wl_data_source* source) {
  if (source == gOffer.source)
    Withdraw();
  else
    wl_data_source_destroy(source);
}
void onDndDropPerformed(void*, wl_data_source*) {}
void onDndFinished(void*, wl_data_source*) {}
void onAction(void*, wl_data_source*, uint32_t) {}
const wl_data_source_listener kSource = {onTarget, onSend, onCancelled, onDndDropPerformed, onDndFinished, onAction};

// What the program is offered by others is of no interest, but the device
// must be listened to: an offer it announces is ours to destroy.
void onDataOffer(void*, wl_data_device*, wl_data_offer*) {}
void onEnter(void*, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer* offer) {
  if (offer) wl_data_offer_destroy(offer);
}
void onLeave(void*, wl_data_device*) {}
void onMotion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void onDrop(void*, wl_data_device*) {}
void onSelection(void*, wl_data_device*, wl_data_offer* offer) {
  if (offer) wl_data_offer_destroy(offer);
}
const wl_data_device_listener kDevice = {onDataOffer, onEnter, onLeave, onMotion, onDrop, onSelection};

}  // namespace

void DropClipboard() {
  Withdraw();
  if (gDevice) {
    if (wl_data_device_get_version(gDevice) >= WL_DATA_DEVICE_RELEASE_SINCE_VERSION)
      wl_data_device_release(gDevice);
    else
      wl_data_device_destroy(gDevice);
  }
  gDevice = nullptr;
}

void WaylandBackend::CopyToClipboard(const backend::BitmapImpl& bitmap, int32_t, int32_t) {
  Session* s = session();
  if (!s) return;
  if (!s->dataDevices) throw EPlatformError("The compositor offers no clipboard (wl_data_device_manager).");
  auto png = std::make_shared<QByteArray>();
  {
    QBuffer buffer(png.get());
    buffer.open(QIODevice::WriteOnly);
    if (!static_cast<const WaylandBitmap&>(bitmap).Image().save(&buffer, "PNG"))
      throw EPlatformError("The picture could not be made into PNG for the clipboard.");
  }
  if (!gDevice) {
    gDevice = wl_data_device_manager_get_data_device(s->dataDevices, s->seat);
    wl_data_device_add_listener(gDevice, &kDevice, nullptr);
  }
  Withdraw();
  gOffer.source = wl_data_device_manager_create_data_source(s->dataDevices);
  gOffer.png = std::move(png);
  wl_data_source_add_listener(gOffer.source, &kSource, nullptr);
  wl_data_source_offer(gOffer.source, kPng);
  wl_data_device_set_selection(gDevice, gOffer.source, s->input->inputSerial_);
  Flush();
}

}  // namespace qg::wayland
