// The multitasker on POSIX: nothing answers DESQview's check, its API calls do
// nothing, and idle time goes to the operating system: the door blocks in poll()
// on the caller's line, the local keyboard and the hang-up pipe until something
// it waits for happens, or the moment the kit named.
#pragma once
#include <cstdint>

#include "platform/multitasker.h"

class PosixFossil;
class PosixKeyboard;
class TerminalMirror;

class PosixMultitasker : public Multitasker {
 public:
  /// Either may be null (no line, no keyboard). screen_shown: a sysop's terminal
  /// mirrors the local screen, so the moments that only matter to it count.
  PosixMultitasker(PosixFossil* line, PosixKeyboard* keyboard, bool screen_shown = false)
      : line_(line), keyboard_(keyboard), screen_shown_(screen_shown) {}

  /// The sysop's terminal: while it is behind with a drawing, the wait also ends
  /// its part when the terminal takes output again and lets it catch up.
  void WatchMirror(TerminalMirror* mirror) { mirror_ = mirror; }

  uint8_t SetDate(uint16_t, uint16_t) override { return 0xFF; }
  void Interrupt15(Registers&) override {}
  /// The mirror catches up and the line's output leaves first; returns at once
  /// when input counts and is buffered already.
  void IdleWait(const IdleWake& wake) override;

 private:
  /// The wait's limit in milliseconds now, -1 for none.
  int TimeoutMs(const IdleWake& wake, uint32_t elapsed_ms) const;
  bool InputBuffered() const;
  bool CallEnding() const;

  PosixFossil* line_;
  PosixKeyboard* keyboard_;
  bool screen_shown_;
  TerminalMirror* mirror_ = nullptr;
};
