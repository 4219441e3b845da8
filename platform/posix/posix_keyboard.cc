// PosixKeyboard: non-blocking reads through the line syscall table, the decoder,
// and the short wait that tells a lone ESC from the start of a key sequence.
#include "platform/posix/posix_keyboard.h"

#include <poll.h>

#include <cerrno>

#include "platform/posix/before_wait.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/line_syscalls.h"
#include "platform/posix/monotonic.h"

namespace {
constexpr int kWaitSliceMs = 500;
}  // namespace

PosixKeyboard::PosixKeyboard(int fd) : fd_(fd), had_terminal_(fd >= 0), gone_(fd < 0) {}

bool PosixKeyboard::Gone() { return (had_terminal_ && gone_) || HangupSeen() || AnySighupSeen(); }

bool PosixKeyboard::KeyPressed() {
  if (keys_.empty()) {
    Pump(0);
    ExpireEscape();
  }
  return !keys_.empty();
}

uint8_t PosixKeyboard::ReadKey() {
  if (keys_.empty()) RunBeforeWait();
  while (keys_.empty() && !gone_ && !Gone()) {
    if (!decoder_.pending()) {
      Pump(kWaitSliceMs);
      continue;
    }
    long long left = pending_since_ms_ + kEscapeWaitMs - MonotonicMs();
    if (left <= 0 || !Pump(static_cast<int>(left))) {
      std::string keys;
      decoder_.Timeout(&keys);
      TakeKeys(keys);
    }
  }
  if (keys_.empty()) return 0;
  uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

bool PosixKeyboard::Pump(int timeout_ms) {
  if (gone_) return false;
  // The hang-up pipe too: a signal that ends the door ends a wait for a key.
  pollfd p[2] = {{fd_, POLLIN, 0}, {timeout_ms != 0 ? HangupWakeFd() : -1, POLLIN, 0}};
  int ready = TheLineSyscalls().poll(p, 2, timeout_ms);
  if (ready <= 0 || p[0].revents == 0) return false;
  uint8_t buf[256];
  long n;
  do {
    n = TheLineSyscalls().read(fd_, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  if (n <= 0) {  // end of input, EIO, a closed descriptor: the keyboard is gone
    gone_ = true;
    std::string keys;
    decoder_.Timeout(&keys);
    TakeKeys(keys);
    return false;
  }
  std::string keys;
  for (long i = 0; i < n; ++i) decoder_.Feed(buf[i], &keys);
  if (decoder_.pending()) pending_since_ms_ = MonotonicMs();  // the wait runs from the last byte
  TakeKeys(keys);
  return true;
}

int PosixKeyboard::ms_until_escape_expires() const {
  if (gone_ || !decoder_.pending()) return -1;
  long long left = pending_since_ms_ + kEscapeWaitMs - MonotonicMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

void PosixKeyboard::TakeKeys(const std::string& keys) {
  for (char c : keys) keys_.push_back(static_cast<uint8_t>(c));
}

void PosixKeyboard::ExpireEscape() {
  if (!decoder_.pending() || MonotonicMs() - pending_since_ms_ < kEscapeWaitMs) return;
  std::string keys;
  decoder_.Timeout(&keys);
  TakeKeys(keys);
}
