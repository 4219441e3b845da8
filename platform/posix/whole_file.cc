#include "platform/posix/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/descriptors.h"

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* err) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  int failure = 0;
  if (WriteWhole(fd, bytes.data(), bytes.size(), WhenFull::kGiveUp, &failure) < bytes.size() &&
      failure == 0) {
    failure = ENOSPC;  // a disk that takes nothing is full
  }
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) *err = path + ": " + std::strerror(failure);
  return failure == 0;
}
