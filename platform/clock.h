// The time of day as DOS gives it, with a day count so that waits survive midnight.
#pragma once
#include <cstdint>

struct TimeOfDay {
  uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  /// Days since an arbitrary start; grows by one at each midnight.
  uint32_t day = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() const = 0;
};
