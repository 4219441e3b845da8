// The multitasker underneath: DESQview's installation check (DOS set-date call),
// its interrupt 15h API, and the idle wait used when no multitasker answers.
#pragma once
#include <cstdint>

#include "platform/registers.h"

/// What ends an idle wait. A hang-up or a signal always does; while it lasts, the
/// caller's line keeps sending what it holds.
struct IdleWake {
  static constexpr uint32_t kNever = UINT32_MAX;
  /// The soonest moment that matters, in milliseconds from now.
  uint32_t within_ms = kNever;
  /// A moment that only matters while a local screen is shown (the status line).
  uint32_t screen_within_ms = kNever;
  /// Input from the line or the local keyboard ends the wait.
  bool input = false;
  /// Room for more output on the line ends the wait.
  bool output_room = false;
};

class Multitasker {
 public:
  virtual ~Multitasker() = default;
  /// DOS interrupt 21h, AX = 2B01h (set date) with the given CX and DX. Returns AL:
  /// FFh when DOS alone refuses the impossible date.
  virtual uint8_t SetDate(uint16_t cx, uint16_t dx) = 0;
  /// Interrupt 15h with the block (DESQview API calls).
  virtual void Interrupt15(Registers& regs) = 0;
  /// Gives the time to the operating system until what wake names happens; there is
  /// no fixed interval.
  virtual void IdleWait(const IdleWake& wake) = 0;
};
