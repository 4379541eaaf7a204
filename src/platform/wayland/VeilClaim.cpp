// One veil at a time in a session: a lock on a file in XDG_RUNTIME_DIR,
// named after the compositor. The kernel drops it when the holder ends, so a
// copy that dies leaves no claim behind.
#include "WaylandBackend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qg::wayland {

namespace {

int gHeld = -1;

std::string LockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  std::string name = display && *display ? display : "wayland-0";
  // An absolute socket path names a file, not a folder.
  for (char& c : name)
    if (c == '/') c = '_';
  return std::string(runtime && *runtime ? runtime : "/tmp") + "/quillglass-veil-" + name + ".lock";
}

int Open() { return open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }

}  // namespace

bool WaylandBackend::TakeVeilClaim() {
  if (gHeld >= 0) return true;
  const int fd = Open();
  // Without a place for the lock, one veil at a time cannot be kept: go on.
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  gHeld = fd;
  return true;
}

void WaylandBackend::DropVeilClaim() {
  if (gHeld < 0) return;
  close(gHeld);
  gHeld = -1;
}

bool WaylandBackend::VeilClaimedElsewhere() {
  if (gHeld >= 0) return false;
  const int fd = Open();
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return !free;
}

}  // namespace qg::wayland
