// The multitasker underneath: DESQview's installation check (DOS set-date call),
// its interrupt 15h API, and the idle wait used when no multitasker answers.
#pragma once
#include <cstdint>

#include "platform/registers.h"

class Multitasker {
 public:
  virtual ~Multitasker() = default;
  /// DOS interrupt 21h, AX = 2B01h (set date) with the given CX and DX. Returns AL:
  /// FFh when DOS alone refuses the impossible date.
  virtual uint8_t SetDate(uint16_t cx, uint16_t dx) = 0;
  /// Interrupt 15h with the block (DESQview API calls).
  virtual void Interrupt15(Registers& regs) = 0;
  /// Gives the rest of the time to the operating system: a short wait (a few tens of
  /// milliseconds at most) that ends early when the line or the keyboard has input.
  virtual void IdleWait() = 0;
};
