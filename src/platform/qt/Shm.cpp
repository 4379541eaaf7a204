/*
 * Manages memory shared with the X server and keeps at most one spare segment for the next use.
 * PrepareSpareSegment attaches a segment and has a thread fill its pages ahead of time;
 * TakeSpareSegment waits for that thread and hands the segment out. When its last shared owner
 * lets go, the deleter offers it back as the spare, until CloseSpareSegments ends the recycling.
 */
#include "Shm.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "X11.h"

namespace qtbackend {

namespace {
ShmSegment* gSpare = nullptr;  // plain pointer: no destructor runs at exit
bool gClosed = false;

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
}  // namespace

std::unique_ptr<ShmSegment> ShmSegment::Attach(size_t size) {
  xcb_connection_t* c = x11::connection();
  const xcb_query_extension_reply_t* ext = c ? xcb_get_extension_data(c, &xcb_shm_id) : nullptr;
  if (!ext || !ext->present || size == 0) return nullptr;
  const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* addr = shmat(id, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    // Without this the segment would outlive the program, as System V memory is not freed at exit.
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  const xcb_shm_seg_t seg = xcb_generate_id(c);
  // Waits for the server's answer, which must come before the segment is marked for removal. The
  // final 0 lets the server write to it.
  xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 0));
  // Marked for removal now that both sides hold it: it goes with the last
  // detach, even if the program dies first.
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    std::free(error);
    shmdt(addr);
    return nullptr;
  }
  return std::unique_ptr<ShmSegment>(new ShmSegment(seg, static_cast<uint8_t*>(addr), size));
}

ShmSegment::~ShmSegment() {
  // The thread may still be writing to the mapping, so it has to end before the detach.
  Touched();
  // The server keeps its side until its last pixmap on it is gone.
  if (xcb_connection_t* c = x11::connection()) {
    xcb_shm_detach(c, seg_);
    xcb_flush(c);
  }
  shmdt(addr_);
}

// Writing zeros makes the system supply the pages now rather than during a later copy. It wipes
// the part beyond resident_, so callers wait with Touched before using the memory.
void ShmSegment::Touch() {
  // Assigning to a thread that is still joinable would end the program.
  Touched();
  if (resident_ >= size_) return;
  uint8_t* const from = addr_ + resident_;
  const size_t bytes = size_ - resident_;
  resident_ = size_;
  try {
    toucher_ = std::thread([from, bytes] { std::memset(from, 0, bytes); });
  } catch (const std::system_error&) {
    std::memset(from, 0, bytes);  // no thread to be had: now, then
  }
}

void ShmSegment::Touched() {
  if (toucher_.joinable()) toucher_.join();
}

void ShmSegment::Trim(size_t bytes) {
  Touched();
  const size_t page = PageSize();
  // Rounds up to whole pages: with 4096-byte pages, 5000 bytes keep 8192.
  const size_t keep = (bytes + page - 1) / page * page;
  if (keep >= size_) return;
  if (madvise(addr_ + keep, size_ - keep, MADV_REMOVE) != 0) return;
  resident_ = std::min(resident_, keep);
  // The pages are gone from the server's mapping as well.
  serverWarm_ = false;
}

bool ServerHasSharedPixmaps() {
  static int known = -1;  // the server does not change
  if (known < 0) {
    // Set before asking, so a failure is remembered as a no.
    known = 0;
    xcb_connection_t* c = x11::connection();
    const xcb_query_extension_reply_t* ext = c ? xcb_get_extension_data(c, &xcb_shm_id) : nullptr;
    if (ext && ext->present) {
      if (xcb_shm_query_version_reply_t* v = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr)) {
        known = v->shared_pixmaps && v->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
        std::free(v);
      }
    }
  }
  return known == 1;
}

// The result still belongs to the spare slot and dies when that is replaced or freed. If attaching
// fails it may be null or an older, smaller segment, so check its size.
ShmSegment* PrepareSpareSegment(size_t size) {
  if (gClosed) return nullptr;
  if (!gSpare || gSpare->Size() < size) PutSpareSegment(ShmSegment::Attach(size));
  if (gSpare) gSpare->Touch();
  return gSpare;
}

std::shared_ptr<ShmSegment> TakeSpareSegment(size_t atLeast) {
  if (!gSpare || gSpare->Size() < atLeast) return nullptr;
  ShmSegment* s = gSpare;
  // Empties the slot first, leaving the shared pointer as sole owner.
  gSpare = nullptr;
  s->Touched();
  return ShareSegment(std::unique_ptr<ShmSegment>(s));
}

void PutSpareSegment(std::unique_ptr<ShmSegment> segment) {
  // A segment refused here is freed as the parameter goes out of scope.
  if (!segment || gClosed) return;
  // The larger one stays: it serves every grab the smaller one would.
  if (gSpare && gSpare->Size() >= segment->Size()) return;
  delete gSpare;
  gSpare = segment.release();
}

std::shared_ptr<ShmSegment> ShareSegment(std::unique_ptr<ShmSegment> segment) {
  return std::shared_ptr<ShmSegment>(segment.release(),
                                     [](ShmSegment* s) { PutSpareSegment(std::unique_ptr<ShmSegment>(s)); });
}

void FreeSpareSegment() {
  delete gSpare;
  gSpare = nullptr;
}

void CloseSpareSegments() {
  // Set for good, so segments still in use are freed on release instead of becoming the spare.
  gClosed = true;
  FreeSpareSegment();
}

}  // namespace qtbackend
