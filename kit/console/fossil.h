// The caller's line through the FOSSIL driver; baud 0 is local mode (no driver).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/registers.h"

/// In local mode answers AX 3001h without a driver call.
void FossilCall(Registers& regs);
/// Function 19h with the bytes at block, through the same gate: in local mode no
/// driver is called and the block counts as taken (AX = CX).
void FossilBlockCall(Registers& regs, const uint8_t* block);
/// Hands n bytes to the driver with function 19h, as many calls as its transmit
/// buffer needs, waiting for room in between; nothing in local mode. The carrier is
/// looked at once for each time the buffer was full, and so is the caller's
/// deadline: once it has passed, the pending output is purged (09h) and the caller
/// counts as timed out (TimedOut, OutputCutOff).
void FossilWrite(uint16_t port, const uint8_t* bytes, size_t n);
void FossilInit(uint16_t port, uint32_t baud);
/// Status bit 7; in local mode true until the local keyboard is gone.
bool CarrierPresent(uint16_t port);
void WaitOutputRoom(uint16_t port);
/// Waits tenths of a second, ending early when the carrier drops.
void PauseOnline(uint16_t port, int32_t tenths);
void FossilDone(uint16_t port);
/// The FOSSIL line-parameter byte for a baud rate (8N1). A rate between table
/// entries takes the nearest lower one; below 300 the 300 entry.
uint8_t LineParameters(uint32_t baud);
