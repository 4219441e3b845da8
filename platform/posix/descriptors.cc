// WriteWhole and SameFile on write(), poll() and fstat().
#include "platform/posix/descriptors.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

size_t WriteWhole(int fd, const void* data, size_t n, WhenFull full, int* error) {
  const auto* bytes = static_cast<const char*>(data);
  size_t done = 0;
  int failure = 0;
  while (done < n) {
    ssize_t put = write(fd, bytes + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EAGAIN && full == WhenFull::kWait) {
      pollfd p{fd, POLLOUT, 0};
      // The result goes unread: after room, an error or a signal, the next write() decides.
      poll(&p, 1, -1);
      continue;
    }
    if (put <= 0) {
      failure = put < 0 ? errno : 0;
      break;
    }
    // After 4 of 10 bytes, the next write starts at offset 4 with 6 left.
    done += static_cast<size_t>(put);
  }
  if (error != nullptr) *error = failure;
  return done;
}

bool SameFile(int a, int b) {
  struct stat sa {
  }, sb{};
  // A descriptor that fstat refuses matches nothing, not even itself.
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  // Device nodes with different inodes can lead to one terminal, so inodes would not do here.
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
