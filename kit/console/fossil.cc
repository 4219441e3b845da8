// The FOSSIL gate and the port's life: set-up, carrier test, block output, output
// drain, the online pause and release. In local mode no driver is ever called;
// FossilCall answers for it.
#include "kit/console/fossil.h"

#include <algorithm>

#include "kit/console/idle_wait.h"
#include "kit/host/door_state.h"
#include "kit/host/time_mark.h"
#include "platform/machine.h"

namespace {

constexpr uint16_t kLocalAnswer = 0x3001;
constexpr uint16_t kFossilSignature = 0x1954;

struct RateEntry {
  uint32_t hundreds;
  uint8_t line_byte;
};

// 8N1 at each rate, in the FOSSIL encoding; ascending.
constexpr RateEntry kRates[] = {
    {3, 0x43}, {6, 0x63}, {12, 0x83}, {24, 0xA3}, {48, 0xC3}, {96, 0xE3}, {192, 0x03}, {384, 0x23},
};

Registers Call(uint8_t function, uint16_t port) {
  Registers regs;
  regs.set_ah(function);
  regs.dx = port;
  FossilCall(regs);
  return regs;
}

Registers CallWithAl(uint8_t function, uint8_t al, uint16_t port) {
  Registers regs;
  regs.set_ah(function);
  regs.set_al(al);
  regs.dx = port;
  FossilCall(regs);
  return regs;
}

bool RoomInOutput(uint16_t port) { return (Call(0x03, port).ah() & 0x20) != 0; }

// What the line has not taken is dropped, and the door goes on as at a time-out.
void CutOffOutput(uint16_t port) {
  Call(0x09, port);
  g_door.session.TimedOut = true;
  g_door.session.OutputCutOff = true;
}

}  // namespace

void FossilCall(Registers& regs) {
  if (g_door.settings.LocalMode) {
    regs.ax = kLocalAnswer;
    return;
  }
  TheMachine().serial->Interrupt14(regs);
}

void FossilBlockCall(Registers& regs, const uint8_t* block) {
  if (g_door.settings.LocalMode) {
    regs.ax = regs.cx;
    return;
  }
  TheMachine().serial->BlockWrite(regs, block);
}

void FossilWrite(uint16_t port, const uint8_t* bytes, size_t n) {
  if (g_door.settings.LocalMode) return;
  while (n > 0) {
    Registers regs;
    regs.set_ah(0x19);
    regs.cx = static_cast<uint16_t>(std::min<size_t>(n, 0xFFFF));
    regs.dx = port;
    FossilBlockCall(regs, bytes);
    const size_t taken = std::min<size_t>(regs.ax, regs.cx);
    bytes += taken;
    n -= taken;
    if (n == 0) return;
    // The transmit buffer is full: the line has not taken the last block yet. A
    // caller who reads slowly still has only the time the host gave.
    if (!CarrierPresent(port)) return;
    if (TimePassed(g_door.session.CallDeadline)) {
      CutOffOutput(port);
      return;
    }
    GiveTimeSlice(WakeOn::kOutputRoom, {g_door.session.CallDeadline});
  }
}

// A rate between table entries gets the nearest lower one, so the line is never
// driven faster than the host asked; below 300 the 300 entry.
uint8_t LineParameters(uint32_t baud) {
  uint32_t hundreds = baud / 100;
  uint8_t line_byte = kRates[0].line_byte;
  for (const RateEntry& e : kRates) {
    if (e.hundreds <= hundreds) line_byte = e.line_byte;
  }
  return line_byte;
}

void FossilInit(uint16_t port, uint32_t baud) {
  g_door.settings.LocalMode = (baud == 0);
  if (g_door.settings.LocalMode) return;
  g_door.settings.FossilFound = (Call(0x04, port).ax == kFossilSignature);
  if (!g_door.settings.FossilFound) return;
  CallWithAl(0x00, LineParameters(baud), port);
  CallWithAl(0x06, 1, port);  // raise DTR
  Call(0x09, port);           // purge output
  Call(0x0A, port);           // purge input
}

// In local mode the sysop's console is the caller's line: when it goes away (its
// terminal closed, or the door told to end), the call ends as on a hang-up.
bool CarrierPresent(uint16_t port) {
  if (g_door.settings.LocalMode) return !TheMachine().keyboard->Gone();
  return (Call(0x03, port).al() & 0x80) != 0;
}

// Between polls the time goes to the operating system until the line takes more
// or the wait gives up, as in every other wait, instead of spinning.
void WaitOutputRoom(uint16_t port) {
  if (g_door.settings.LocalMode) return;
  TimeMark give_up;
  SetTimeMark(give_up, g_door.settings.DrainTimeout);
  while (!RoomInOutput(port) && !TimePassed(give_up)) GiveTimeSlice(WakeOn::kOutputRoom, {give_up});
}

void PauseOnline(uint16_t port, int32_t tenths) {
  TimeMark end;
  SetTimeMark(end, tenths);
  for (;;) {
    GiveTimeSlice(WakeOn::kMarksOnly, {end});
    if (!CarrierPresent(port)) return;
    if (TimePassed(end)) return;
  }
}

void FossilDone(uint16_t port) {
  if (g_door.settings.LocalMode) return;
  WaitOutputRoom(port);
  Call(0x05, port);
}
