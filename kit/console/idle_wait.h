// The idle wait: DESQview detection and its API calling convention, and giving up
// idle time (to DESQview, or to the operating system through the multitasker
// service) while the door waits.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "kit/host/time_mark.h"

void DetectDesqview();
void DesqviewCall(uint16_t function);

/// What ends an idle pass besides its marks, a hang-up and a signal.
enum class WakeOn {
  kMarksOnly,   // a pause: only its end, or the carrier
  kInput,       // a wait for a key from the caller or the local keyboard
  kOutputRoom,  // the transmit buffer is full: room for more output
};

/// Under DESQview gives up the time slice. Otherwise the time goes to the operating
/// system until `on` happens or the first of marks comes (one that has passed ends
/// it at once); screen_mark counts only while a local screen is shown.
void GiveTimeSlice(WakeOn on, std::initializer_list<TimeMark> marks,
                   const TimeMark* screen_mark = nullptr);
/// Time slices given up so far: one who keeps what it read can tell whether the door
/// has waited (and the world may have moved on) since.
uint32_t IdlePassCount();
