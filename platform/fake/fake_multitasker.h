// A multitasker double: it answers the DESQview check as told, records interrupt
// 15h calls and what each idle wait was to wait for, and its idle wait moves a fake
// clock (a short step, never past the moment named) so waiting loops end in tests.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/multitasker.h"

class FakeClock;

class FakeMultitasker : public Multitasker {
 public:
  explicit FakeMultitasker(FakeClock* clock = nullptr) : clock_(clock) {}

  uint8_t SetDate(uint16_t cx, uint16_t dx) override;
  void Interrupt15(Registers& regs) override;
  void IdleWait(const IdleWake& wake) override;

  void set_desqview(bool present) { desqview_ = present; }
  /// How far each idle wait moves the clock at most, in hundredths (default 5).
  void set_idle_step(int hundredths) { idle_step_ = hundredths; }
  /// A local screen is shown: the screen's moments shorten the step too.
  void set_screen_shown(bool shown) { screen_shown_ = shown; }

  const std::vector<uint16_t>& int15_ax() const { return int15_ax_; }
  int idle_waits() const { return idle_waits_; }
  int set_date_calls() const { return set_date_calls_; }
  /// What each idle wait was asked to wait for, in order.
  const std::vector<IdleWake>& wakes() const { return wakes_; }

 private:
  FakeClock* clock_;
  bool desqview_ = false;
  bool screen_shown_ = false;
  int idle_step_ = 5;
  int idle_waits_ = 0;
  int set_date_calls_ = 0;
  std::vector<uint16_t> int15_ax_;
  std::vector<IdleWake> wakes_;
};
