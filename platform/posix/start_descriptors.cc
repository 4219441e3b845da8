// TakeStartDescriptors: fcntl(F_GETFD) tells an open descriptor from a closed one
// without changing anything; fstat tells what it is.
#include "platform/posix/start_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

bool IsRegularFile(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

const char* StreamName(int fd) { return fd == 0 ? "standard input" : "standard output"; }
}  // namespace

bool TakeStartDescriptors(const LineChoice& choice, std::string* err) {
  if (choice.kind == LineChoice::Kind::kStdio) {
    for (int fd : {0, 1}) {
      if (IsOpen(fd)) continue;
      *err = std::string("PARDAVEL_LINE=stdio: ") + StreamName(fd) + " (descriptor " +
             std::to_string(fd) + ") is not open";
      return false;
    }
  } else if (choice.kind == LineChoice::Kind::kFd) {
    const std::string name = "PARDAVEL_LINE=fd:" + std::to_string(choice.fd) + ": descriptor " +
                             std::to_string(choice.fd);
    if (!IsOpen(choice.fd)) {
      *err = name + " is not open";
      return false;
    }
    if (IsRegularFile(choice.fd)) {
      *err = name + " is a regular file, not a caller's line";
      return false;
    }
  }
  for (int fd = 0; fd <= 2; ++fd) {
    if (IsOpen(fd)) continue;
    int null_fd = open("/dev/null", O_RDWR);  // the lowest free number: this one
    if (null_fd >= 0 && null_fd != fd) close(null_fd);
  }
  return true;
}
