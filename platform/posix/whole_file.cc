// Opening an output file safely: the path may lie in a folder others can write to,
// and the door may run as root, so a symbolic link planted there must not make it
// overwrite the file the link names (O_NOFOLLOW), and a FIFO must not hold it in
// open() or write() (O_NONBLOCK, then fstat). A regular file is emptied only once
// it is known to be one.
#include "platform/posix/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/descriptors.h"

namespace {
std::string NotRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

std::string OpenFailure(const std::string& path, int error) {
  struct stat st {};
  if (error == ELOOP && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return path + ": a symbolic link, not followed";
  if (error == ENXIO) return path + ": a FIFO nobody reads, or a device";
  return path + ": " + std::strerror(error);
}
}  // namespace

int OpenRegularForWriting(const std::string& path, std::string* err) {
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
              0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *err = OpenFailure(path, errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *err = path + ": " + NotRegular(st.st_mode) + ", not written";
    close(fd);
    return -1;
  }
  if (ftruncate(fd, 0) != 0) {
    *err = path + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* err) {
  int fd = OpenRegularForWriting(path, err);
  if (fd < 0) return false;
  int failure = 0;
  if (WriteWhole(fd, bytes.data(), bytes.size(), WhenFull::kGiveUp, &failure) < bytes.size() &&
      failure == 0) {
    failure = ENOSPC;  // a disk that takes nothing is full
  }
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) *err = path + ": " + std::strerror(failure);
  return failure == 0;
}
