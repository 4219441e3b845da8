// A clock that only moves when a test (or another fake) ticks it.
#pragma once
#include <cstdint>

#include "platform/clock.h"

class FakeClock : public Clock {
 public:
  TimeOfDay Now() const override;

  void Set(int hours, int minutes, int seconds, int hundredths, uint32_t day = 0);
  /// Moves time forward; crossing midnight bumps the day.
  void AdvanceHundredths(int64_t hundredths);
  void AdvanceTenths(int64_t tenths) { AdvanceHundredths(tenths * 10); }
  void AdvanceMs(int64_t ms) { AdvanceHundredths(ms / 10); }
  /// Hundredths since day 0's midnight.
  int64_t total_hundredths() const { return total_; }

 private:
  int64_t total_ = 0;
};
