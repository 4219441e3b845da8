// The local keyboard: the sysop's terminal read without blocking, its key
// sequences decoded into BIOS keys. A terminal that is gone (end of input, EIO,
// no terminal at all) has no keys, ever; one that went away, or a signal that
// ends the door, makes the keyboard Gone.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/keyboard.h"
#include "platform/posix/key_decoder.h"

class PosixKeyboard : public Keyboard {
 public:
  /// How long a lone ESC waits for the rest of a sequence.
  static constexpr int kEscapeWaitMs = 50;

  /// fd: the terminal to read, or -1 for no keyboard.
  explicit PosixKeyboard(int fd);

  bool KeyPressed() override;
  /// Waits for a key (output leaves first). With no keyboard, or once it is gone,
  /// answers 0 at once.
  uint8_t ReadKey() override;
  /// A terminal was given; one that has gone away since still counts.
  bool attached() const override { return fd_ >= 0; }
  /// The terminal went away (end of input, EIO, a SIGHUP), or a terminating signal
  /// came. Never for a keyboard that had no terminal to begin with, unless a signal.
  bool Gone() override;

  /// The descriptor to poll for keys, or -1 when there is none (any more).
  int input_fd() const { return gone_ ? -1 : fd_; }
  bool has_buffered_keys() const { return !keys_.empty(); }
  /// Milliseconds until a lone ESC counts as the Escape key, so that a wait for keys
  /// ends in time to hand it over; -1 when none is pending.
  int ms_until_escape_expires() const;

 private:
  /// Reads what arrives within timeout_ms; false when nothing did.
  bool Pump(int timeout_ms);
  void TakeKeys(const std::string& keys);
  void ExpireEscape();

  int fd_;
  bool had_terminal_;
  bool gone_;
  KeyDecoder decoder_;
  std::deque<uint8_t> keys_;
  long long pending_since_ms_ = 0;
};
