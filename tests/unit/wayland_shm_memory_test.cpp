// Shared memory for wl_shm buffers: each page present when it is handed
// over (its whole point), the fd a memfd of its size that shows what is
// written through the mapping, pieces readied on the readying thread taken
// by size, and those nobody took gone when dropped.
#include "ShmMemory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace qg::wayland;

namespace {

// Pages of the mapping not in memory.
std::size_t absentPages(const ShmMemory& m) {
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((m.size() + page - 1) / page);
  if (mincore(m.data(), m.size(), in.data()) != 0) return in.size();
  std::size_t absent = 0;
  for (unsigned char c : in) absent += (c & 1) ? 0 : 1;
  return absent;
}

// Our memfd mappings in this process.
int mappedPieces() {
  std::ifstream maps("/proc/self/maps");
  int n = 0;
  for (std::string line; std::getline(maps, line);)
    if (line.find("/memfd:quillglass") != std::string::npos) ++n;
  return n;
}

bool waitReady() {
  for (int i = 0; i < 1000 && !shmMemoryReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return shmMemoryReady();
}

constexpr std::size_t kSize = std::size_t(3) << 20;

TEST(ShmMemory, MadeWithEveryPagePresentAndItsFdShowingTheMapping) {
  // A fresh memfd's pages are absent until touched: this is what readying
  // them is for.
  ShmMemory m = ShmMemory::make(kSize);
  ASSERT_TRUE(m);
  EXPECT_EQ(m.size(), kSize);
  EXPECT_EQ(absentPages(m), 0u);
  struct stat st {};
  ASSERT_EQ(fstat(m.fd(), &st), 0);
  EXPECT_EQ(std::size_t(st.st_size), kSize);
  static_cast<std::uint32_t*>(m.data())[kSize / 4 - 1] = 0x12345678u;
  std::uint32_t back = 0;
  ASSERT_EQ(pread(m.fd(), &back, 4, off_t(kSize - 4)), 4);
  EXPECT_EQ(back, 0x12345678u);

  // The fd may go once the compositor has its own; the mapping stays, and
  // goes with its owner.
  m.closeFd();
  EXPECT_EQ(m.fd(), -1);
  EXPECT_EQ(static_cast<std::uint32_t*>(m.data())[kSize / 4 - 1], 0x12345678u);
  const int before = mappedPieces();
  ShmMemory moved = std::move(m);
  EXPECT_FALSE(m);
  EXPECT_TRUE(moved);
  moved = ShmMemory();
  EXPECT_EQ(mappedPieces(), before - 1);
}

TEST(ShmMemory, NoneWhenTheMemoryCannotBeHad) {
  for (const std::size_t size : {std::size_t(0), std::size_t(1) << 62}) {
    errno = 0;
    const ShmMemory m = ShmMemory::make(size);
    EXPECT_FALSE(m) << size;
    EXPECT_NE(errno, 0) << size;
  }
}

TEST(ShmMemory, ReadiedPiecesTakenBySizeThenMadeAnew) {
  std::atomic<int> woken{0};
  setShmMemoryWake([&] { ++woken; });
  const int before = mappedPieces();
  readyShmMemory(kSize, 2);
  readyShmMemory(kSize + 4096, 1);
  ASSERT_TRUE(waitReady());
  EXPECT_EQ(woken.load(), 3);
  EXPECT_EQ(mappedPieces(), before + 3);
  setShmMemoryWake(nullptr);

  // Two of the one size, one of the other, then one more made on the spot:
  // each of its size, present, and a mapping of its own.
  std::vector<ShmMemory> taken;
  for (const std::size_t size : {kSize, kSize + 4096, kSize, kSize}) {
    taken.push_back(takeShmMemory(size));
    ASSERT_TRUE(taken.back()) << size;
    EXPECT_EQ(taken.back().size(), size);
    EXPECT_EQ(absentPages(taken.back()), 0u);
  }
  for (std::size_t i = 0; i < taken.size(); ++i)
    for (std::size_t j = i + 1; j < taken.size(); ++j) EXPECT_NE(taken[i].data(), taken[j].data());
  EXPECT_EQ(mappedPieces(), before + 4);
  taken.clear();
  EXPECT_EQ(mappedPieces(), before);
}

TEST(ShmMemory, TakenWhileStillBeingMadeAndLeftOversDropped) {
  const int before = mappedPieces();
  // Taken at once: the one under way is waited for, or one not yet begun
  // made here instead; never one too few, nor a piece made twice.
  readyShmMemory(kSize, 3);
  ShmMemory first = takeShmMemory(kSize);
  ASSERT_TRUE(first);
  EXPECT_EQ(absentPages(first), 0u);
  ASSERT_TRUE(waitReady());
  EXPECT_EQ(mappedPieces(), before + 3);

  // What nobody took goes; a take after it makes its own.
  dropReadyShmMemory();
  EXPECT_EQ(mappedPieces(), before + 1);
  ShmMemory later = takeShmMemory(kSize);
  EXPECT_TRUE(later);
  EXPECT_EQ(mappedPieces(), before + 2);
}

}  // namespace
