// The real clock, for sanity only: it agrees with the local time of day and its day
// count, and it never runs backwards between readings.
#include "platform/posix/posix_clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

int64_t SecondsOfDay(const TimeOfDay& t) { return t.hours * 3600 + t.minutes * 60 + t.seconds; }

TEST(PosixClockTest, AgreesWithLocalTime) {
  std::unique_ptr<Clock> clock = MakePosixClock();
  TimeOfDay t = clock->Now();
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  int64_t local_secs = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  int64_t local_day = (static_cast<int64_t>(now) + local.tm_gmtoff) / 86400;
  int64_t ours = static_cast<int64_t>(t.day) * 86400 + SecondsOfDay(t);
  EXPECT_LE(std::llabs(ours - (local_day * 86400 + local_secs)), 2);
  EXPECT_LT(t.hours, 24);
  EXPECT_LT(t.minutes, 60);
  EXPECT_LT(t.seconds, 60);
  EXPECT_LT(t.hundredths, 100);
}

TEST(PosixClockTest, NeverRunsBackwards) {
  std::unique_ptr<Clock> clock = MakePosixClock();
  auto total = [](const TimeOfDay& t) {
    return (static_cast<int64_t>(t.day) * 86400 + SecondsOfDay(t)) * 100 + t.hundredths;
  };
  int64_t last = total(clock->Now());
  for (int i = 0; i < 1000; ++i) {
    int64_t next = total(clock->Now());
    ASSERT_GE(next, last);
    last = next;
  }
}

}  // namespace
