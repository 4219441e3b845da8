// FakeMultitasker: DESQview present or not, and a clock-moving idle wait.
#include "platform/fake/fake_multitasker.h"

#include "platform/fake/fake_clock.h"

uint8_t FakeMultitasker::SetDate(uint16_t cx, uint16_t dx) {
  ++set_date_calls_;
  if (desqview_ && cx == 0x4445 && dx == 0x5351) return 0x00;
  return 0xFF;
}

void FakeMultitasker::Interrupt15(Registers& regs) { int15_ax_.push_back(regs.ax); }

void FakeMultitasker::IdleWait() {
  ++idle_waits_;
  if (clock_) clock_->AdvanceHundredths(idle_step_);
}
