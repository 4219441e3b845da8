// TimeMark: a point in time, copied by value. Every wait and limit of the kit is a
// mark set with SetTimeMark and polled with TimePassed.
#pragma once
#include <cstdint>

#include "base/short_string.h"

struct TimeMark {
  /// Tenths of a second since midnight of the day the mark was set; may be negative
  /// or beyond one day.
  int32_t Tenths = 0;
  /// The mark lies beyond the next midnight after it was set.
  bool PastMidnight = false;
  /// The clock's day count when the mark was set, so a test after midnight knows
  /// how many days have gone by.
  uint32_t Day = 0;
};

constexpr int32_t kTenthsPerDay = 864000;

/// mark := now + offset tenths.
void SetTimeMark(TimeMark& mark, int32_t offset);
/// True from the very tenth the mark names onward, across midnight too.
bool TimePassed(TimeMark mark);
/// The time from now until the mark as HH:MM:SS (8 characters at most); 00:00:00
/// for a mark that has passed. From 100 hours on, hours and minutes alone,
/// right-aligned in 8 places (" 1092:10"), so that nothing is cut off.
ShortString<8> TimeLeftStr(TimeMark mark);
/// Milliseconds from now until the mark passes; 0 once it has.
uint32_t MsUntil(TimeMark mark);
/// Now, in tenths since midnight (the clock's hundredths divided by 10, rounded down).
int32_t NowTenths();
