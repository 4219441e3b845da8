// The snapshot file: a picture, or one complete write of the screen's text.
#include "platform/posix/snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "platform/posix/screen_picture.h"

bool IsPictureName(const std::string& path) {
  return path.size() > 4 && UpperStr(path.substr(path.size() - 4)) == ".PNG";
}

bool WriteSnapshot(const ScreenBuffer& screen, const std::string& path, std::string* err) {
  if (IsPictureName(path)) return WriteScreenPng(screen, path, err);
  std::string text = screen.SnapshotText();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  int failure = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) *err = path + ": " + std::strerror(failure);
  return failure == 0;
}
