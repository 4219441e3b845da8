// The SIGBUS handler of the mappings read in place. It only looks the address up in
// a fixed table and maps one page, both safe inside a handler; whatever it does not
// answer goes to the handler before it, or ends the process as SIGBUS would.
#include "platform/posix/file_view.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr size_t kMostMappings = 32;
// Mapped at a time: a few system calls for a large file, and few pages resident. A
// window starts on a 2 MiB boundary of the file, where the system can map the file's
// pages 2 MiB at a time (one fault for them).
constexpr uint64_t kWindowAlign = uint64_t{1} << 21;
constexpr uint64_t kWindowBytes = uint64_t{1} << 22;

struct Guarded {
  volatile uintptr_t begin = 0;  // 0: a free slot
  volatile uintptr_t end = 0;
};

Guarded g_mappings[kMostMappings];
volatile sig_atomic_t g_faults = 0;
uintptr_t g_page = 4096;
struct sigaction g_before {};

bool InMapping(uintptr_t at) {
  for (const Guarded& g : g_mappings) {
    if (g.begin != 0 && at >= g.begin && at < g.end) return true;
  }
  return false;
}

// Not ours: the handler that was there, or the default action (a fault comes back
// at once on return, a sent signal is sent again).
void PassOn(int sig, siginfo_t* info, void* context) {
  if ((g_before.sa_flags & SA_SIGINFO) != 0 && g_before.sa_sigaction != nullptr) {
    g_before.sa_sigaction(sig, info, context);
    return;
  }
  if (g_before.sa_handler != SIG_DFL && g_before.sa_handler != SIG_IGN) {
    g_before.sa_handler(sig);
    return;
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

void OnViewFault(int sig, siginfo_t* info, void* context) {
  if (info != nullptr && info->si_code == BUS_ADRERR) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    if (InMapping(at)) {
      void* page = static_cast<char*>(info->si_addr) - (at & (g_page - 1));
      if (mmap(page, g_page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
          MAP_FAILED) {
        g_faults = g_faults + 1;
        return;
      }
    }
  }
  PassOn(sig, info, context);
}

}  // namespace

// One call: ours goes in, and what was there is kept to pass on to, unless it was
// ours already (then the one kept before stays).
void GuardViewFaults() {
  g_page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  struct sigaction ours {};
  ours.sa_sigaction = OnViewFault;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_SIGINFO | SA_NODEFER;  // a handler passed on to may fault again
  struct sigaction now {};
  if (sigaction(SIGBUS, &ours, &now) != 0) return;
  if ((now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == OnViewFault) return;
  g_before = now;
}

bool RegisterViewMapping(const uint8_t* bytes, size_t length) {
  for (Guarded& g : g_mappings) {
    if (g.begin == 0) {
      g.end = reinterpret_cast<uintptr_t>(bytes) + length;
      g.begin = reinterpret_cast<uintptr_t>(bytes);
      return true;
    }
  }
  return false;
}

void UnregisterViewMapping(const uint8_t* bytes) {
  for (Guarded& g : g_mappings) {
    if (g.begin == reinterpret_cast<uintptr_t>(bytes)) g.begin = 0;
  }
}

uint32_t ViewFaultCount() { return static_cast<uint32_t>(g_faults); }
const volatile sig_atomic_t* ViewFaultCounter() { return &g_faults; }
uint32_t ViewPageSize() {
  static const auto page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  return page;
}

const uint8_t* FileWindow::Map(int fd, uint64_t size, uint64_t dev, uint64_t ino, uint64_t offset,
                               uint64_t n) {
  const uint64_t end = std::min(size, offset + n);
  size_ = size;
  if (fd == fd_ && dev == dev_ && ino == ino_ && faults_ == ViewFaultCount() && offset >= start_ &&
      end <= start_ + length_) {
    return bytes_ + (offset - start_);
  }
  Drop();
  GuardViewFaults();
  const uint64_t page = g_page;
  const uint64_t start = offset & ~(kWindowAlign - 1);
  // A page more than asked for, so that the page past a record near its end can be
  // read (Reaches) without looking at the size.
  const uint64_t length = std::min(size, std::max(start + kWindowBytes, end) + page) - start;
  faults_ = ViewFaultCount();
  void* at = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start));
  if (at == MAP_FAILED) return nullptr;
  if (!RegisterViewMapping(static_cast<const uint8_t*>(at), length)) {
    munmap(at, length);
    return nullptr;
  }
  fd_ = fd;
  bytes_ = static_cast<uint8_t*>(at);
  start_ = start;
  length_ = length;
  dev_ = dev;
  ino_ = ino;
  return bytes_ + (offset - start_);
}

// The first byte of the page after the one that holds end's last byte: a file that
// reaches into that page reaches end. A fault there (or one anywhere since the map)
// is answered with zeros and counted; the size then says.
bool FileWindow::Reaches(uint64_t end) const {
  if (fd_ < 0 || end == 0) return true;
  const uint64_t probe = ((end - 1) | (g_page - 1)) + 1;  // pages are a power of two
  const uint64_t reach = std::min(size_, start_ + length_);
  if (probe < reach && probe >= start_ && ViewFaultCount() == faults_) {
    // The next page's probe is fetched meanwhile: the list gets there soon.
    __builtin_prefetch(bytes_ + (probe - start_) + g_page);
    (void)*static_cast<const volatile uint8_t*>(bytes_ + (probe - start_));
    if (ViewFaultCount() == faults_) return true;
  }
  struct stat st;
  return fstat(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) >= end;
}

void FileWindow::Drop() {
  if (bytes_ == nullptr) return;
  UnregisterViewMapping(bytes_);
  munmap(bytes_, length_);
  bytes_ = nullptr;
  fd_ = -1;
}
