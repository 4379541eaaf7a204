#pragma once
// Shared memory for wl_shm buffers with its pages already in place, made on
// a thread of its own ahead of need. Making the pages of a 4K buffer costs
// some 20 ms or more (a fault per page, in a virtual machine); made on the
// thread that reads input, that time went in front of a drag begun as soon
// as the veil showed, and the release waited for it.
#include <cstddef>
#include <functional>

namespace qg::wayland {

// A memfd mapped here, each of its pages present. Move-only; unmapped and
// closed when it goes.
class ShmMemory {
 public:
  ShmMemory() = default;
  ShmMemory(ShmMemory&& other) noexcept { *this = static_cast<ShmMemory&&>(other); }
  ShmMemory& operator=(ShmMemory&& other) noexcept;
  ShmMemory(const ShmMemory&) = delete;
  ShmMemory& operator=(const ShmMemory&) = delete;
  ~ShmMemory() { reset(); }

  explicit operator bool() const { return data_ != nullptr; }
  int fd() const { return fd_; }
  void* data() const { return data_; }
  std::size_t size() const { return size_; }
  // The fd closed here once the compositor has its own (a pool made of it):
  // the mapping stays.
  void closeFd();

  // Made now, on the calling thread; empty (errno says why) when the memory
  // cannot be had.
  static ShmMemory make(std::size_t size);

 private:
  void reset();
  // Every page made present; false (errno says why) when the memory cannot
  // be had.
  static bool populate(unsigned char* data, std::size_t size);
  int fd_ = -1;
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// count pieces of size bytes made on the readying thread, for takeShmMemory.
void readyShmMemory(std::size_t size, int count);
// Everything asked of the readying thread is made (or failed): a take then
// waits for nothing.
bool shmMemoryReady();
// Called on the readying thread each time a piece is made, so that the
// thread that waits for input looks again; none by default.
void setShmMemoryWake(std::function<void()> wake);
// A piece of size bytes: one readied, else the one the readying thread is
// making (waited for), else made now. Empty when the memory cannot be had.
ShmMemory takeShmMemory(std::size_t size);
// The readied pieces nobody took go, and those not yet begun are not made.
void dropReadyShmMemory();

}  // namespace qg::wayland
