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
