#include "ShmMemory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qg::wayland {

ShmMemory& ShmMemory::operator=(ShmMemory&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void ShmMemory::closeFd() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void ShmMemory::reset() {
  closeFd();
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

ShmMemory ShmMemory::make(std::size_t size) {
  ShmMemory m;
  if (size == 0) {
    errno = EINVAL;
    return m;
  }
  const int fd = memfd_create("quillglass", MFD_CLOEXEC);
  if (fd < 0) return m;
  void* data =
      ftruncate(fd, off_t(size)) < 0 ? MAP_FAILED : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    const int why = errno;
    close(fd);
    errno = why;
    return m;
  }
  m.fd_ = fd;
  m.data_ = data;
  m.size_ = size;
  if (!populate(static_cast<unsigned char*>(data), size)) {
    const int why = errno;
    m.reset();
    errno = why;
  }
  return m;
}

bool ShmMemory::populate(unsigned char* data, std::size_t size) {
  // NOTE: not MAP_POPULATE: it holds the process's memory map for the whole
  // of it (some 25 ms for 4K), and any mmap or munmap meanwhile on another
  // thread (a large malloc, the painting's) waits that long. A piece at a
  // time, the others wait a few pages at most.
  constexpr std::size_t kStep = std::size_t(256) << 10;
  std::size_t at = 0;
#ifdef MADV_POPULATE_WRITE
  for (; at < size; at += kStep)
    if (madvise(data + at, std::min(kStep, size - at), MADV_POPULATE_WRITE) != 0) {
      // Out of memory: said now, rather than as a SIGBUS at a write later.
      if (errno != EINVAL) return false;
      break;
    }
#endif
  // Where the kernel cannot (before Linux 5.14), a write to each page.
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  for (; at < size; at += page) static_cast<volatile unsigned char*>(data)[at] = 0;
  return true;
}

namespace {

// What the readying thread is asked for and has made. Never destroyed: the
// thread may still run as the program's statics go.
struct Readying {
  std::mutex mutex;
  std::condition_variable made;
  std::deque<std::size_t> orders;  // not yet begun
  std::vector<ShmMemory> ready;
  std::size_t making = 0;          // the size of the piece under way; 0: none
  unsigned generation = 0;         // a drop makes the piece under way unwanted
  bool running = false;
  std::thread thread;
  std::function<void()> wake;
};

Readying& State() {
  static auto* state = new Readying;
  return *state;
}

void Work() {
  // Behind the program's own thread: it paints while pieces are made.
  setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
  Readying& s = State();
  std::unique_lock lock(s.mutex);
  while (!s.orders.empty()) {
    const std::size_t size = s.orders.front();
    s.orders.pop_front();
    s.making = size;
    const unsigned generation = s.generation;
    lock.unlock();
    ShmMemory piece = ShmMemory::make(size);
    lock.lock();
    s.making = 0;
    // A piece that failed is not kept: whoever takes one makes it again,
    // and learns why.
    if (piece && generation == s.generation) s.ready.push_back(std::move(piece));
    s.made.notify_all();
    // Under the lock: whoever set it may be clearing it to go away.
    if (s.wake) s.wake();
    if (piece) {
      // Dropped meanwhile: unmapped without holding the others up.
      lock.unlock();
      piece = ShmMemory();
      lock.lock();
    }
  }
  s.running = false;
}

}  // namespace

void readyShmMemory(std::size_t size, int count) {
  if (size == 0 || count <= 0) return;
  Readying& s = State();
  std::lock_guard lock(s.mutex);
  s.orders.insert(s.orders.end(), std::size_t(count), size);
  if (s.running) return;
  // The thread before, if any, has seen no orders left and is ending.
  if (s.thread.joinable()) s.thread.join();
  s.running = true;
  s.thread = std::thread(Work);
}

bool shmMemoryReady() {
  Readying& s = State();
  std::lock_guard lock(s.mutex);
  return s.orders.empty() && s.making == 0;
}

void setShmMemoryWake(std::function<void()> wake) {
  Readying& s = State();
  std::lock_guard lock(s.mutex);
  s.wake = std::move(wake);
}

ShmMemory takeShmMemory(std::size_t size) {
  Readying& s = State();
  {
    std::unique_lock lock(s.mutex);
    for (;;) {
      const auto ready = std::find_if(s.ready.begin(), s.ready.end(), [&](const ShmMemory& m) { return m.size() == size; });
      if (ready != s.ready.end()) {
        ShmMemory taken = std::move(*ready);
        s.ready.erase(ready);
        return taken;
      }
      // The one under way is nearer done than one made from nothing here.
      if (s.making == size) {
        s.made.wait(lock);
        continue;
      }
      // One not yet begun is made here instead, at once.
      const auto order = std::find(s.orders.begin(), s.orders.end(), size);
      if (order != s.orders.end()) s.orders.erase(order);
      break;
    }
  }
  return ShmMemory::make(size);
}

void dropReadyShmMemory() {
  Readying& s = State();
  std::vector<ShmMemory> gone;
  {
    std::lock_guard lock(s.mutex);
    s.orders.clear();
    ++s.generation;
    gone.swap(s.ready);
  }
}

}  // namespace qg::wayland
