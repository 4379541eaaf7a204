#include "Shm.h"

#include <fcntl.h>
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

namespace {
// Whether the server takes a segment as a file descriptor (MIT-SHM 1.2).
bool ServerTakesFds(xcb_connection_t* c) {
  static int known = -1;  // the server does not change
  if (known < 0) {
    known = 0;
    if (auto* v = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr)) {
      known = v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 2);
      std::free(v);
    }
  }
  return known == 1;
}
}  // namespace

// NOTE: a memfd, where the server takes one, rather than a System V
// segment: a process that first reads a page of a memfd's mapping gets the
// pages around it mapped too (the kernel's fault-around), a System V
// segment's one page at a time. The server's side of the segment is then
// mapped by a read of a pixel per page (WarmServer), some 500 faults at 4K
// instead of the 8,000 its first write into the segment cost.
std::unique_ptr<ShmSegment> ShmSegment::Attach(size_t size) {
  xcb_connection_t* c = x11::connection();
  const xcb_query_extension_reply_t* ext = c ? xcb_get_extension_data(c, &xcb_shm_id) : nullptr;
  if (!ext || !ext->present || size == 0) return nullptr;
  if (ServerTakesFds(c)) {
    const int fd = memfd_create("quillglass-grab", MFD_CLOEXEC);
    void* addr = MAP_FAILED;
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0)
      addr = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // xcb closes the descriptor it sends: ours is a copy.
    const int sent = addr != MAP_FAILED ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (sent >= 0) {
      const xcb_shm_seg_t seg = xcb_generate_id(c);
      if (xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_fd_checked(c, seg, sent, 0))) {
        std::free(error);
      } else {
        return std::unique_ptr<ShmSegment>(new ShmSegment(seg, static_cast<uint8_t*>(addr), size, fd));
      }
    }
    if (addr != MAP_FAILED) munmap(addr, size);
    if (fd >= 0) close(fd);
  }
  const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* addr = shmat(id, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  const xcb_shm_seg_t seg = xcb_generate_id(c);
  xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 0));
  // Marked for removal now that both sides hold it: it goes with the last
  // detach, even if the program dies first.
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    std::free(error);
    shmdt(addr);
    return nullptr;
  }
  return std::unique_ptr<ShmSegment>(new ShmSegment(seg, static_cast<uint8_t*>(addr), size, -1));
}

ShmSegment::~ShmSegment() {
  Touched();
  // The server keeps its side until its last pixmap on it is gone.
  if (xcb_connection_t* c = x11::connection()) {
    xcb_shm_detach(c, seg_);
    xcb_flush(c);
  }
  if (memfd_ >= 0) {
    munmap(addr_, size_);
    close(memfd_);
  } else {
    shmdt(addr_);
  }
}

void ShmSegment::Touch() {
  Touched();
  if (resident_ >= size_) return;
  uint8_t* const from = addr_ + resident_;
  const size_t bytes = size_ - resident_;
  resident_ = size_;
  const int fd = memfd_;
  const off_t at = static_cast<off_t>(from - addr_);
  auto touch = [from, bytes, fd, at] {
    // A memfd's pages are made by the kernel in one call, then mapped here
    // by a read of a byte per page, the pages around each one coming too;
    // a write of every page would fault on each.
    if (fd >= 0 && fallocate(fd, 0, at, static_cast<off_t>(bytes)) == 0) {
      const auto* p = static_cast<const volatile uint8_t*>(from);
      uint8_t sum = 0;
      for (size_t i = 0; i < bytes; i += PageSize()) sum ^= p[i];
      (void)sum;
      return;
    }
    std::memset(from, 0, bytes);
  };
  try {
    toucher_ = std::thread(touch);
  } catch (const std::system_error&) {
    touch();  // no thread to be had: now, then
  }
}

bool ShmSegment::WarmServer(uint32_t root, int depth) {
  xcb_connection_t* c = x11::connection();
  const size_t page = PageSize();
  if (memfd_ < 0 || !c || page % 4 != 0) return false;
  // The segment as an image of one page a row, 32 bits a pixel: the server
  // reads the first pixel of each row into a scratch pixmap. After our
  // side's pages are made (the server's read would otherwise make the ones
  // it reads alone); on the same thread, so that the grab, which waits for
  // it, comes after.
  std::thread before = std::move(toucher_);
  auto warm = [c, root, depth, page, seg = seg_, size = size_] {
    constexpr size_t kMaxRows = 32767;  // a pixmap's height is 16-bit
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, static_cast<uint8_t>(depth), pixmap, root, 1, static_cast<uint16_t>(kMaxRows));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    const auto width = static_cast<uint16_t>(page / 4);
    for (size_t offset = 0; offset + page <= size;) {
      const size_t rows = std::min((size - offset) / page, kMaxRows);
      xcb_shm_put_image(c, pixmap, gc, width, static_cast<uint16_t>(rows), 0, 0, 1, static_cast<uint16_t>(rows), 0, 0,
                        static_cast<uint8_t>(depth), XCB_IMAGE_FORMAT_Z_PIXMAP, 0, seg, static_cast<uint32_t>(offset));
      offset += rows * page;
    }
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
  };
  try {
    toucher_ = std::thread([before = std::move(before), warm]() mutable {
      if (before.joinable()) before.join();
      warm();
    });
  } catch (const std::system_error&) {
    if (before.joinable()) before.join();
    warm();
  }
  return true;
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
