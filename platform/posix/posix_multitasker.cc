// The idle wait: flush, then one poll on the line and the keyboard.
#include "platform/posix/posix_multitasker.h"

#include <poll.h>

#include "platform/posix/before_wait.h"
#include "platform/posix/fossil_driver.h"
#include "platform/posix/line_syscalls.h"
#include "platform/posix/posix_keyboard.h"

void PosixMultitasker::IdleWait() {
  RunBeforeWait();
  if ((line_ != nullptr && line_->has_buffered_input()) ||
      (keyboard_ != nullptr && keyboard_->has_buffered_keys()))
    return;
  pollfd fds[2];
  unsigned long n = 0;
  if (line_ != nullptr && line_->input_fd() >= 0) fds[n++] = {line_->input_fd(), POLLIN, 0};
  if (keyboard_ != nullptr && keyboard_->input_fd() >= 0)
    fds[n++] = {keyboard_->input_fd(), POLLIN, 0};
  TheLineSyscalls().poll(fds, n, kIdleMs);  // a signal or input ends it early
}
