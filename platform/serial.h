// The caller's line as the door sees it: a FOSSIL driver answering interrupt 14h.
#pragma once
#include "platform/registers.h"

/// A FOSSIL driver. AH holds the function, DX the port; the answer is left in the
/// block. Functions used: 00h set rate (AL line byte), 01h transmit with wait (AL),
/// 02h receive with wait (AL out), 03h status (AH bit 0 data ready, bit 5 room,
/// bit 6 empty; AL bit 7 carrier, bit 3 always set), 04h init (AX = 1954h when
/// present), 05h deinit, 06h DTR (AL 1 raise, 0 lower), 09h purge output,
/// 0Ah purge input; and 19h, write block, through BlockWrite.
class SerialDriver {
 public:
  virtual ~SerialDriver() = default;
  virtual void Interrupt14(Registers& regs) = 0;
  /// Function 19h, write block without wait: AH 19h, CX the count, DX the port, and
  /// the bytes at block (ES:DI on a PC). AX answers how many the transmit buffer
  /// took; fewer than CX only while it is full. A line without carrier takes all.
  virtual void BlockWrite(Registers& regs, const uint8_t* block) = 0;
};
