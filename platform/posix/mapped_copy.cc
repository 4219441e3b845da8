// The SIGBUS guard of the mapped copies: the handler is installed for the copy
// alone and jumps back out of it; the copy loop holds no object to unwind, so the
// jump skips nothing. Another SIGBUS (not ours) goes to the handler that was there.
#include "platform/posix/mapped_copy.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstring>
#include <utility>

namespace {

sigjmp_buf g_mapping_fault;
volatile sig_atomic_t g_copying = 0;
struct sigaction g_before {};

void OnBusError(int sig) {
  if (g_copying) {
    g_copying = 0;
    siglongjmp(g_mapping_fault, 1);
  }
  sigaction(sig, &g_before, nullptr);  // not the copy's: the fault comes back to it
}

// Runs copy with SIGBUS caught; false when it faulted.
template <typename Copy>
bool Guarded(Copy copy) {
  struct sigaction bus {};
  bus.sa_handler = OnBusError;
  sigemptyset(&bus.sa_mask);
  bus.sa_flags = SA_NODEFER;  // left by a jump, the handler must not stay blocked
  if (sigaction(SIGBUS, &bus, &g_before) != 0) return false;
  bool whole = false;
  if (sigsetjmp(g_mapping_fault, 0) == 0) {
    g_copying = 1;
    copy();
    g_copying = 0;
    whole = true;
  }
  sigaction(SIGBUS, &g_before, nullptr);
  return whole;
}

}  // namespace

bool CopyFromMapping(uint8_t* dst, const uint8_t* src, size_t n) {
  return Guarded([&] { std::memcpy(dst, src, n); });
}

bool CopyRangesFromMapping(uint8_t* dst, const uint8_t* src, size_t stride, size_t count,
                           const RecordRange* ranges, size_t range_count) {
  return Guarded([&] {
    for (size_t r = 0; r < count; ++r) {
      const size_t base = r * stride;
      for (size_t k = 0; k < range_count; ++k) {
        std::memcpy(dst + base + ranges[k].start, src + base + ranges[k].start, ranges[k].length);
      }
    }
  });
}

FileMappings::~FileMappings() { UnmapAll(); }

FileMappings& FileMappings::operator=(const FileMappings& other) {
  if (this != &other) UnmapAll();
  return *this;
}

FileMappings::FileMappings(FileMappings&& other) noexcept : held_(std::move(other.held_)) {
  other.held_.clear();
}

FileMappings& FileMappings::operator=(FileMappings&& other) noexcept {
  if (this != &other) {
    UnmapAll();
    held_ = std::move(other.held_);
    other.held_.clear();
  }
  return *this;
}

void FileMappings::UnmapAll() {
  while (!held_.empty()) Unmap(held_.begin()->first);
}

void FileMappings::Unmap(int fd) {
  auto it = held_.find(fd);
  if (it == held_.end()) return;
  munmap(const_cast<uint8_t*>(it->second.bytes), it->second.length);
  held_.erase(it);
}

const uint8_t* FileMappings::MappedTo(int fd, size_t end, uint64_t dev, uint64_t ino) {
  auto it = held_.find(fd);
  if (it != held_.end() && it->second.length >= end && it->second.dev == dev &&
      it->second.ino == ino) {
    return it->second.bytes;
  }
  Unmap(fd);
  void* at = mmap(nullptr, end, PROT_READ, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) return nullptr;
  held_[fd] = Mapping{static_cast<const uint8_t*>(at), end, dev, ino};
  return static_cast<const uint8_t*>(at);
}
