// TakeStartDescriptors: one poll() tells which of 0-2 are open (a closed one comes
// back POLLNVAL) without changing anything; fstat tells what the line's is, and
// fails with EBADF where it is not open.
#include "platform/posix/start_descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr int kStandardStreams = 3;

void SeeStandardStreams(bool is_open[kStandardStreams]) {
  pollfd p[kStandardStreams];
  for (int fd = 0; fd < kStandardStreams; ++fd) p[fd] = pollfd{fd, 0, 0};
  const bool asked = poll(p, kStandardStreams, 0) >= 0;
  for (int fd = 0; fd < kStandardStreams; ++fd)
    is_open[fd] = asked ? (p[fd].revents & POLLNVAL) == 0 : fcntl(fd, F_GETFD) != -1;
}

const char* StreamName(int fd) { return fd == 0 ? "standard input" : "standard output"; }
}  // namespace

bool TakeStartDescriptors(const LineChoice& choice, std::string* err) {
  bool is_open[kStandardStreams];
  SeeStandardStreams(is_open);
  if (choice.kind == LineChoice::Kind::kStdio) {
    for (int fd : {0, 1}) {
      if (is_open[fd]) continue;
      *err = std::string("PARDAVEL_LINE=stdio: ") + StreamName(fd) + " (descriptor " +
             std::to_string(fd) + ") is not open";
      return false;
    }
  } else if (choice.kind == LineChoice::Kind::kFd) {
    const std::string name = "PARDAVEL_LINE=fd:" + std::to_string(choice.fd) + ": descriptor " +
                             std::to_string(choice.fd);
    struct stat st {};
    const bool seen = fstat(choice.fd, &st) == 0;
    if (!seen && errno == EBADF) {
      *err = name + " is not open";
      return false;
    }
    if (seen && S_ISREG(st.st_mode)) {
      *err = name + " is a regular file, not a caller's line";
      return false;
    }
  }
  for (int fd = 0; fd < kStandardStreams; ++fd) {
    if (is_open[fd]) continue;
    int null_fd = open("/dev/null", O_RDWR);  // the lowest free number: this one
    if (null_fd >= 0 && null_fd != fd) close(null_fd);
  }
  return true;
}
