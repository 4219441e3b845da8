// The OS calls the line and the keyboard make, routed through one table so that a
// test can put in a call that fails with EINTR, EAGAIN or writes short, or a clock
// of its own, and then restore the real one.
#pragma once
#include <cstddef>

struct pollfd;

struct LineSyscalls {
  long (*read)(int fd, void* buf, size_t n);
  long (*write)(int fd, const void* buf, size_t n);
  /// send(2) with MSG_NOSIGNAL | MSG_DONTWAIT: sockets never raise SIGPIPE or block.
  long (*send)(int fd, const void* buf, size_t n);
  int (*poll)(pollfd* fds, unsigned long nfds, int timeout_ms);
  /// The monotonic clock in milliseconds, for how long the line has taken nothing.
  long long (*monotonic_ms)();
};

/// The table in use; a test may change its slots.
LineSyscalls& TheLineSyscalls();
/// Puts every slot back to the real call.
void ResetLineSyscalls();
