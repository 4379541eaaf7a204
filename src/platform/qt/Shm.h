// Memory shared with the X server (MIT-SHM). The grab has the server write
// the screen's pixels straight into a segment, and that segment then is the
// picture: the program's QImage lies over it, and the server shows it from
// a pixmap on the same pages. So one grab costs one copy, made by the
// server, and a grabbed picture lives once for both sides.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace qtbackend {

class ShmSegment {
 public:
  // nullptr where the server cannot reach our memory (no MIT-SHM, another
  // machine).
  static std::unique_ptr<ShmSegment> Attach(size_t size);
  ~ShmSegment();
  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;

  uint32_t Id() const { return seg_; }
  uint8_t* Data() const { return addr_; }
  size_t Size() const { return size_; }
  // Faults in every page, so that a copy into them later pays for the copy
  // alone. On a thread of its own: it is done as a drag starts, and a quick
  // release must not wait behind it on the event loop. Until Touched() the
  // pages' contents are not the caller's; the segment's Id() may be used.
  void Touch();
  // Waits for a Touch() under way.
  void Touched();
  // Hands the pages past the first `bytes` back to the system.
  void Trim(size_t bytes);
  // The server faults its own side in the first time it writes there;
  // whether it has written all of it since the segment (or a trim) was new.
  bool ServerWarm() const { return serverWarm_; }
  void SetServerWarm() { serverWarm_ = true; }
  // Has the server map its side of a memfd segment by reading a pixel of
  // each page, after a Touch() under way, on its thread (Touched() waits for
  // both). False for a System V segment: the caller warms it otherwise.
  // `depth`: a depth of 32 bits a pixel on the root's screen.
  bool WarmServer(uint32_t root, int depth);

 private:
  ShmSegment(uint32_t seg, uint8_t* addr, size_t size, int memfd)
      : seg_(seg), addr_(addr), size_(size), memfd_(memfd) {}
  uint32_t seg_;
  uint8_t* addr_;
  size_t size_;
  int memfd_;  // the memfd mapped here; -1: a System V segment
  size_t resident_ = 0;  // the pages from here on are not faulted in
  bool serverWarm_ = false;
  std::thread toucher_;
};

// Whether the server can make pixmaps on shared memory, in ZPixmap format.
bool ServerHasSharedPixmaps();

// Makes sure the spare is at least `size` bytes and being faulted in on our
// side; nullptr without MIT-SHM.
ShmSegment* PrepareSpareSegment(size_t size);
// One spare segment, ready for the next grab (its Touch() done). A segment
// whose last user is gone comes back here (if the place is free), so
// repeated grabs reuse pages that are already faulted in.
std::shared_ptr<ShmSegment> TakeSpareSegment(size_t atLeast);
void PutSpareSegment(std::unique_ptr<ShmSegment> segment);
// Shares a segment; when its last user lets go it becomes the spare.
std::shared_ptr<ShmSegment> ShareSegment(std::unique_ptr<ShmSegment> segment);
// Frees the spare.
void FreeSpareSegment();
// Frees the spare and every later one straight away (at exit).
void CloseSpareSegments();

}  // namespace qtbackend
