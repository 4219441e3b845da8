// DESQview support: the installation check, the API's stack-switching calling
// convention, and giving up idle time. Without DESQview the idle time goes to the
// operating system until the next moment the waiting loop must look again, so a
// door waiting for a key neither keeps a core busy nor wakes for nothing.
#include "kit/console/idle_wait.h"

#include <algorithm>

#include "kit/host/door_state.h"
#include "platform/machine.h"
#include "platform/multitasker.h"
#include "platform/registers.h"

namespace {

constexpr uint16_t kDesqviewDateCx = 0x4445;  // "DE"
constexpr uint16_t kDesqviewDateDx = 0x5351;  // "SQ"
constexpr uint8_t kDosRefusedDate = 0xFF;
constexpr uint16_t kSwitchToDesqviewStack = 0x101A;
constexpr uint16_t kSwitchBackStack = 0x1025;
constexpr uint16_t kGiveUpTimeSlice = 0x1000;

uint32_t g_idle_passes = 0;

void Int15(Multitasker& mt, uint16_t ax) {
  Registers regs;
  regs.ax = ax;
  mt.Interrupt15(regs);
}

}  // namespace

void DetectDesqview() {
  g_door.settings.DesqviewPresent =
      TheMachine().multitasker->SetDate(kDesqviewDateCx, kDesqviewDateDx) != kDosRefusedDate;
}

void DesqviewCall(uint16_t function) {
  Multitasker& mt = *TheMachine().multitasker;
  Int15(mt, kSwitchToDesqviewStack);
  Int15(mt, function);
  Int15(mt, kSwitchBackStack);
}

uint32_t IdlePassCount() { return g_idle_passes; }

void GiveTimeSlice(WakeOn on, std::initializer_list<TimeMark> marks, const TimeMark* screen_mark) {
  ++g_idle_passes;
  if (g_door.settings.DesqviewPresent) {
    DesqviewCall(kGiveUpTimeSlice);
    return;
  }
  IdleWake wake;
  for (const TimeMark& mark : marks) wake.within_ms = std::min(wake.within_ms, MsUntil(mark));
  if (screen_mark != nullptr) wake.screen_within_ms = MsUntil(*screen_mark);
  wake.input = on == WakeOn::kInput;
  wake.output_room = on == WakeOn::kOutputRoom;
  TheMachine().multitasker->IdleWait(wake);
}
