// The snapshot file: one complete write of the screen's text, created or replaced.
#include "platform/posix/snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool WriteSnapshot(const ScreenBuffer& screen, const std::string& path) {
  std::string text = screen.SnapshotText();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return close(fd) == 0 && ok;
}
