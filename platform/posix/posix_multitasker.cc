// The idle wait: the before-wait round, then poll() on the hang-up pipe, the line
// (input when it counts, a hang-up always, room when output waits), the keyboard
// and a sysop's terminal that is behind with a drawing, for as long as the kit
// allows. Output that leaves during the wait does not end it unless room is what
// the kit waits for.
#include "platform/posix/posix_multitasker.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/before_wait.h"
#include "platform/posix/fossil_driver.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/line_syscalls.h"
#include "platform/posix/monotonic.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/terminal_mirror.h"

namespace {
// The descriptors of one pass, by role; -1 where a role has none.
struct PollSet {
  pollfd fds[5];
  unsigned long n = 0;
  int wake = -1, line_in = -1, line_out = -1, keys = -1, mirror = -1;

  int Add(int fd, short events) {
    fds[n] = {fd, events, 0};
    return static_cast<int>(n++);
  }
  short Got(int index) const { return index < 0 ? 0 : fds[index].revents; }
};

}  // namespace

bool PosixMultitasker::InputBuffered() const {
  return (line_ != nullptr && line_->has_buffered_input()) ||
         (keyboard_ != nullptr && keyboard_->has_buffered_keys());
}

int PosixMultitasker::TimeoutMs(const IdleWake& wake, uint32_t elapsed_ms) const {
  uint32_t limit = wake.within_ms;
  const bool shown = screen_shown_ && (mirror_ == nullptr || !mirror_->gone());
  if (shown) limit = std::min(limit, wake.screen_within_ms);
  int64_t ms = limit == IdleWake::kNever ? -1 : std::max<int64_t>(0, int64_t{limit} - elapsed_ms);
  auto cap = [&ms](int other) {
    if (other >= 0 && (ms < 0 || other < ms)) ms = other;
  };
  if (wake.input && keyboard_ != nullptr) cap(keyboard_->ms_until_escape_expires());
  if (line_ != nullptr) cap(line_->carrier_poll_ms());
  if (line_ != nullptr && line_->ms_until_stalled() >= 0) {
    cap(std::min(line_->ms_until_stalled(), PosixFossil::kStalledRetryMs));
  }
  if (mirror_ != nullptr) cap(mirror_->ms_until_size_look());
  return static_cast<int>(std::min<int64_t>(ms, INT32_MAX));
}

// A call that is ending has nothing to wait for: a hang-up, or (local mode, no
// line) the sysop's console gone, which nothing would wake the wait for.
bool PosixMultitasker::CallEnding() const {
  if (HangupSeen()) return true;
  const bool no_line = line_ == nullptr || line_->input_fd() < 0;
  return no_line && keyboard_ != nullptr && keyboard_->Gone();
}

void PosixMultitasker::IdleWait(const IdleWake& wake) {
  RunBeforeWait(WaitKind::kWatching);
  const int64_t start = MonotonicMs();
  for (;;) {
    if (CallEnding()) {
      ConsumeHangupWake();
      return;
    }
    if (wake.input && InputBuffered()) return;
    if (wake.output_room && line_ != nullptr && line_->has_output_room()) return;
    const int timeout = TimeoutMs(wake, static_cast<uint32_t>(MonotonicMs() - start));
    PollSet set;
    if (HangupWakeFd() >= 0) set.wake = set.Add(HangupWakeFd(), POLLIN);
    const int in_fd = line_ != nullptr ? line_->input_fd() : -1;
    const int out_fd = line_ != nullptr && line_->has_pending_output() ? line_->output_fd() : -1;
    if (in_fd >= 0) {
      // A peer that goes away shows even when its input does not count.
      short events = static_cast<short>(POLLRDHUP | (wake.input ? POLLIN : 0));
      if (out_fd == in_fd) events = static_cast<short>(events | POLLOUT);
      set.line_in = set.Add(in_fd, events);
      if (out_fd == in_fd) set.line_out = set.line_in;
    }
    if (out_fd >= 0 && out_fd != in_fd) set.line_out = set.Add(out_fd, POLLOUT);
    if (wake.input && keyboard_ != nullptr && keyboard_->input_fd() >= 0)
      set.keys = set.Add(keyboard_->input_fd(), POLLIN);
    if (mirror_ != nullptr && mirror_->wants_room()) set.mirror = set.Add(mirror_->fd(), POLLOUT);
    int ready = TheLineSyscalls().poll(set.fds, set.n, timeout);
    if (ready <= 0) return;  // the moment came, or a signal (the kit looks at the flags)
    if (set.Got(set.wake) != 0) {
      ConsumeHangupWake();
      return;
    }
    // A stalled sysop's terminal that reads again gets the rest of the drawing and
    // what changed meanwhile; the wait goes on.
    if (set.Got(set.mirror) != 0) mirror_->Refresh();
    const short line = set.Got(set.line_in);
    if ((line & ~POLLOUT) != 0 || set.Got(set.keys) != 0) return;  // input, or gone
    if ((set.Got(set.line_out) & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      line_->PumpOutputNow();
      if (wake.output_room || !line_->carrier()) return;
    }
    if (timeout == 0) return;
  }
}
