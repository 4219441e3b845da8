// Local time of an instant: the system's zone rules (a POSIX TZ rule with daylight
// saving, so the test needs no zone files) on both sides of a switch, and the fixed
// zone the other tests use.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "platform/fake/fixed_time_zone.h"
#include "platform/posix/posix_time_zone.h"

namespace {

class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTz() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(PosixTimeZone, FollowsTheZoneRulesAcrossDaylightSaving) {
  ScopedTz tz("CET-1CEST,M3.5.0,M10.5.0/3");
  auto zone = MakePosixTimeZone();
  struct Row {
    const char* name;
    int64_t unix_seconds;
    CivilTime local;
  };
  const Row rows[] = {
      {"winter: an hour east", 1767225600, {2026, 1, 1, 1, 0, 0}},
      {"summer: two hours east", 1782864000, {2026, 7, 1, 2, 0, 0}},
      {"the minute before the spring switch", 1774745940, {2026, 3, 29, 1, 59, 0}},
      {"the minute after it", 1774746000, {2026, 3, 29, 3, 0, 0}},
      {"the new year in UTC is still the old year nowhere here",
       1767225599,
       {2026, 1, 1, 0, 59, 59}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(zone->Local(row.unix_seconds), row.local);
  }
}

// The days a zone keeps give what the zone rules give, on the day of a switch too,
// whatever order the instants come in (a user base is in no order of time), in zones
// east and west whose local midnight falls inside a UTC day, on the hour or not.
TEST(PosixTimeZone, KeptDaysAnswerAsTheZoneRulesDo) {
  struct Zone {
    const char* name;
    const char* tz;
  };
  const Zone zones[] = {
      {"central Europe, the spring switch", "CET-1CEST,M3.5.0,M10.5.0/3"},
      {"eastern America, its own spring switch", "EST5EDT,M3.2.0,M11.1.0"},
      {"half an hour east", "<+0530>-5:30"},
      {"eleven and a half hours west", "<-1130>11:30"},
  };
  const int64_t from = 1772755200, to = 1775001600;  // 2026-03-06 to 2026-04-01 UTC
  for (const Zone& z : zones) {
    SCOPED_TRACE(z.name);
    ScopedTz tz(z.tz);
    auto zone = MakePosixTimeZone();
    for (int pass = 0; pass < 3; ++pass) {
      for (int64_t i = 0; i <= (to - from) / 433; ++i) {
        const int64_t t = pass == 1 ? to - i * 433 : from + i * 433;
        const time_t tt = static_cast<time_t>(t);
        tm local{};
        ASSERT_NE(localtime_r(&tt, &local), nullptr);
        const CivilTime want{local.tm_year + 1900,
                             static_cast<uint8_t>(local.tm_mon + 1),
                             static_cast<uint8_t>(local.tm_mday),
                             static_cast<uint8_t>(local.tm_hour),
                             static_cast<uint8_t>(local.tm_min),
                             static_cast<uint8_t>(local.tm_sec)};
        ASSERT_EQ(zone->Local(t), want) << "pass " << pass << ", " << t;
      }
    }
  }
}

TEST(PosixTimeZone, UtcIsTheInstantItself) {
  ScopedTz tz("UTC0");
  EXPECT_EQ(MakePosixTimeZone()->Local(1789657334), (CivilTime{2026, 9, 17, 15, 2, 14}));
}

TEST(FixedTimeZone, AddsItsOffset) {
  FixedTimeZone west(-5 * 3600);
  EXPECT_EQ(west.Local(1767225600), (CivilTime{2025, 12, 31, 19, 0, 0}));
  west.set_offset(0);
  EXPECT_EQ(west.Local(1767225600), (CivilTime{2026, 1, 1, 0, 0, 0}));
}

}  // namespace
