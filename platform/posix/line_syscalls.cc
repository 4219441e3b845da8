// The real OS calls behind the line's syscall table.
#include "platform/posix/line_syscalls.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/monotonic.h"

namespace {
// A failure comes back as -1 with errno untouched; PosixKeyboard's read loop relies on that to
// tell EINTR and EAGAIN from a lost terminal.
long RealRead(int fd, void* buf, size_t n) { return ::read(fd, buf, n); }
long RealWrite(int fd, const void* buf, size_t n) { return ::write(fd, buf, n); }
long RealSend(int fd, const void* buf, size_t n) {
  return ::send(fd, buf, n, MSG_NOSIGNAL | MSG_DONTWAIT);
}
int RealPoll(pollfd* fds, unsigned long nfds, int timeout_ms) {
  return ::poll(fds, static_cast<nfds_t>(nfds), timeout_ms);
}
// Filled by position: write and send share a type, so swapping them would still compile.
constexpr LineSyscalls kReal = {RealRead, RealWrite, RealSend, RealPoll, MonotonicMs};
LineSyscalls g_syscalls = kReal;
}  // namespace

LineSyscalls& TheLineSyscalls() { return g_syscalls; }
// Copies the whole table, so references from TheLineSyscalls stay valid.
void ResetLineSyscalls() { g_syscalls = kReal; }
