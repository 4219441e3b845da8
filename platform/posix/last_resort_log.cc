// The last resort's log line. It runs where memory may be gone and the heap broken
// (a signal handler, the new-handler), so it builds the line in a fixed buffer and
// uses open, fstat, fcntl, write, ftruncate and close only. The lock is asked for as
// often as the door asks for its own, at once, then the line is written regardless:
// the process is ending, and one append-mode write lands whole at the end anyway.
#include "platform/posix/last_resort_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>

#include "base/version.h"
#include "platform/machine.h"

namespace {

constexpr size_t kMaxLine = 69;      // the log's longest line, CR LF included
constexpr size_t kTextPerLine = 55;  // what fits behind the time stamp
constexpr int kLockRequests = 11;

char g_path[4096];
volatile sig_atomic_t g_have_log = 0;
volatile sig_atomic_t g_locked = 0;

// "> HH:MM:SS  " from the machine's clock.
size_t PutStamp(char* out) {
  const TimeOfDay now = TheMachine().clock->Now();
  const int parts[3] = {now.hours, now.minutes, now.seconds};
  size_t n = 0;
  out[n++] = '>';
  out[n++] = ' ';
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out[n++] = ':';
    out[n++] = static_cast<char>('0' + parts[i] / 10 % 10);
    out[n++] = static_cast<char>('0' + parts[i] % 10);
  }
  out[n++] = ' ';
  out[n++] = ' ';
  return n;
}

size_t BuildLine(const char* note, char* line) {
  size_t n = PutStamp(line);
  const size_t text_end = n + kTextPerLine;
  for (const char* part : {PARDAVEL_NAME ": ", note}) {
    for (const char* c = part; *c != '\0' && n < text_end; ++c) {
      line[n++] = static_cast<unsigned char>(*c) < 32 ? ' ' : *c;  // keeps the line one line
    }
  }
  line[n++] = '\r';
  line[n++] = '\n';
  return n;
}

// One request for the region, EINTR asked again; open-file-description locks where
// the kernel has them, as the door's own region locks are.
bool RegionRequest(int fd, short type, off_t start) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = static_cast<off_t>(kMaxLine);
  for (;;) {
#ifdef F_OFD_SETLK
    fl.l_pid = 0;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EINVAL) return false;
#endif
    if (fcntl(fd, F_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool LockEnd(int fd, off_t start) {
  for (int i = 0; i < kLockRequests; ++i) {
    if (RegionRequest(fd, F_WRLCK, start)) return true;
  }
  return false;
}

// A line that a full disk took only part of is cut back, while it is still the end.
void Append(int fd, const char* line, size_t n, off_t start) {
  size_t put = 0;
  while (put < n) {
    ssize_t w = write(fd, line + put, n - put);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    put += static_cast<size_t>(w);
  }
  struct stat st {};
  if (put > 0 && put < n && fstat(fd, &st) == 0 && st.st_size == start + static_cast<off_t>(put)) {
    (void)ftruncate(fd, start);
  }
}

}  // namespace

void SetLastResortLog(std::string_view host_path, bool locked) {
  g_have_log = 0;  // a signal meanwhile finds no half-copied path
  if (host_path.empty() || host_path.size() >= sizeof g_path) return;
  host_path.copy(g_path, host_path.size());
  g_path[host_path.size()] = '\0';
  g_locked = locked ? 1 : 0;
  g_have_log = 1;
}

void WriteLastResortLog(const char* note) {
  if (!g_have_log) return;
  char line[kMaxLine + 1];
  const size_t n = BuildLine(note, line);
  int fd;
  do {
    fd = open(g_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return;
  }
  const off_t start = st.st_size;
  const bool locked = g_locked != 0 && LockEnd(fd, start);
  Append(fd, line, n, start);
  if (locked) (void)RegionRequest(fd, F_UNLCK, start);
  close(fd);
}
