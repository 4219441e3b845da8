// The multitasker on POSIX: nothing answers DESQview's check, its API calls do
// nothing, and idle time goes to the operating system in a short wait that ends
// as soon as the caller's line or the local keyboard has input.
#pragma once
#include <cstdint>

#include "platform/multitasker.h"

class PosixFossil;
class PosixKeyboard;

class PosixMultitasker : public Multitasker {
 public:
  // Long enough that a silent caller costs next to no CPU (each pass polls the line
  // a few times), short enough for the tenths the waits count in.
  static constexpr int kIdleMs = 50;

  /// Either may be null (no line, no keyboard).
  PosixMultitasker(const PosixFossil* line, const PosixKeyboard* keyboard)
      : line_(line), keyboard_(keyboard) {}

  uint8_t SetDate(uint16_t, uint16_t) override { return 0xFF; }
  void Interrupt15(Registers&) override {}
  /// Output leaves first; returns at once when input is already buffered.
  void IdleWait() override;

 private:
  const PosixFossil* line_;
  const PosixKeyboard* keyboard_;
};
