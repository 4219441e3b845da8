// Calendar arithmetic: instants to dates and back across the epoch, leap days and
// centuries, the 32-bit limit hosts store Unix time in, and the dates that are no
// dates.
#include "base/civil_time.h"

#include <gtest/gtest.h>

namespace {

// Each row is checked in both directions, so the two conversions must be exact inverses. The
// seconds must stay 64-bit: 4294967295 and -11670998400 do not fit a signed 32-bit integer.
TEST(CivilTime, SecondsAndFieldsAgree) {
  struct Row {
    const char* name;
    int64_t seconds;
    CivilTime civil;
  };
  // Instants before the epoch need division that rounds down: -1 is day -1 plus 86399 seconds,
  // hence 23:59:59 on 31 December. 4107542400 is 47541 whole days, 47482 up to 1 January 2100 plus
  // 31 and 28, so a February of 29 days there would give 29 February instead.
  const Row rows[] = {
      {"the epoch", 0, {1970, 1, 1, 0, 0, 0}},
      {"a second before it", -1, {1969, 12, 31, 23, 59, 59}},
      {"a leap day", 951782400, {2000, 2, 29, 0, 0, 0}},
      {"the day after a century's missing leap day", 4107542400, {2100, 3, 1, 0, 0, 0}},
      {"the last second of signed 32 bits", 2147483647, {2038, 1, 19, 3, 14, 7}},
      {"the last second of unsigned 32 bits", 4294967295, {2106, 2, 7, 6, 28, 15}},
      {"an afternoon", 1789657334, {2026, 9, 17, 15, 2, 14}},
      {"a leap day of a 400-year century", -11670998400, {1600, 2, 29, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CivilFromSeconds(row.seconds), row.civil);
    EXPECT_EQ(SecondsFromCivil(row.civil), row.seconds);
  }
}

TEST(CivilTime, OnlyRealDatesAreValid) {
  struct Row {
    const char* name;
    CivilTime civil;
    bool valid;
  };
  // Each rejected row breaks a single field, so a failure points at one check. 1900 divides by 100
  // but not by 400.
  const Row rows[] = {
      {"an ordinary day", {2026, 4, 30, 23, 59, 59}, true},
      {"29 February of a leap year", {2024, 2, 29, 0, 0, 0}, true},
      {"29 February of a century", {1900, 2, 29, 0, 0, 0}, false},
      {"31 April", {2026, 4, 31, 0, 0, 0}, false},
      {"month 0", {2026, 0, 1, 0, 0, 0}, false},
      {"month 13", {2026, 13, 1, 0, 0, 0}, false},
      {"day 0", {2026, 1, 0, 0, 0, 0}, false},
      {"hour 24", {2026, 1, 1, 24, 0, 0}, false},
      {"minute 60", {2026, 1, 1, 0, 60, 0}, false},
      {"second 60", {2026, 1, 1, 0, 0, 60}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsValidCivil(row.civil), row.valid);
  }
}

}  // namespace
