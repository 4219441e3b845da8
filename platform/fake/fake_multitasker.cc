// FakeMultitasker: DESQview present or not, and a clock-moving idle wait.
#include "platform/fake/fake_multitasker.h"

#include <algorithm>

#include "platform/fake/fake_clock.h"

uint8_t FakeMultitasker::SetDate(uint16_t cx, uint16_t dx) {
  ++set_date_calls_;
  if (desqview_ && cx == 0x4445 && dx == 0x5351) return 0x00;
  return 0xFF;
}

void FakeMultitasker::Interrupt15(Registers& regs) { int15_ax_.push_back(regs.ax); }

// The step ends where the wait would: at the moment named, rounded up to the
// clock's hundredth, so the mark has passed when the kit looks.
void FakeMultitasker::IdleWait(const IdleWake& wake) {
  ++idle_waits_;
  wakes_.push_back(wake);
  uint32_t limit = wake.within_ms;
  if (screen_shown_) limit = std::min(limit, wake.screen_within_ms);
  int64_t step = idle_step_;
  if (limit != IdleWake::kNever) step = std::min<int64_t>(step, (int64_t{limit} + 9) / 10);
  if (clock_) clock_->AdvanceHundredths(step);
}
