// The local time of an instant: hosts keep their last logins as Unix time or as UTC
// stamps, and the list shows them as the clock on the wall here reads them.
#pragma once
#include <cstdint>

#include "base/civil_time.h"

class TimeZone {
 public:
  virtual ~TimeZone() = default;
  /// The local date and time of unix_seconds (seconds since 1970-01-01 00:00 UTC).
  virtual CivilTime Local(int64_t unix_seconds) const = 0;
};
