// Local time through the C library's zone rules (localtime_r reads TZ and the zone
// files, daylight saving included). An instant the C library cannot place (a time_t
// out of its range) is shown in UTC rather than not at all.
#include <ctime>

#include "platform/posix/posix_time_zone.h"

namespace {

// The zone rules are read at the first conversion (localtime_r does that once), not
// at start-up: most calls never show a host's time.
class PosixTimeZone : public TimeZone {
 public:
  CivilTime Local(int64_t unix_seconds) const override {
    const auto t = static_cast<time_t>(unix_seconds);
    tm local{};
    if (static_cast<int64_t>(t) != unix_seconds || localtime_r(&t, &local) == nullptr) {
      return CivilFromSeconds(unix_seconds);
    }
    CivilTime c;
    c.year = local.tm_year + 1900;
    c.month = static_cast<uint8_t>(local.tm_mon + 1);
    c.day = static_cast<uint8_t>(local.tm_mday);
    c.hour = static_cast<uint8_t>(local.tm_hour);
    c.minute = static_cast<uint8_t>(local.tm_min);
    c.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    return c;
  }
};

PosixTimeZone g_zone;

}  // namespace

TimeZone* const g_posix_time_zone = &g_zone;

std::unique_ptr<TimeZone> MakePosixTimeZone() { return std::make_unique<PosixTimeZone>(); }
