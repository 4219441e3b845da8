// A time zone a fixed number of seconds east of UTC, with no daylight saving: the
// tests' local time, the same on every machine.
#pragma once
#include <cstdint>

#include "platform/time_zone.h"

class FixedTimeZone : public TimeZone {
 public:
  explicit FixedTimeZone(int32_t seconds_east = 0) : offset_(seconds_east) {}
  CivilTime Local(int64_t unix_seconds) const override {
    return CivilFromSeconds(unix_seconds + offset_);
  }
  void set_offset(int32_t seconds_east) { offset_ = seconds_east; }

 private:
  int32_t offset_;
};
