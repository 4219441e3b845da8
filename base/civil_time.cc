// Days to dates and back by the era arithmetic of the proleptic Gregorian calendar
// (400-year eras of 146097 days, years counted from March so the leap day ends a
// year), exact for every 64-bit count a host can store.
#include "base/civil_time.h"

namespace {

// Converts both ways between calendar fields and a signed seconds count, each direction passing
// through a day number; the validity check stands apart, and neither conversion calls it.
constexpr int64_t kSecondsPerDay = 86400;

// Rounds toward minus infinity where plain division truncates: second -1 gives day -1, not 0,
// which leaves 86399 as the time of day.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsLeap(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(int32_t year, unsigned month) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

int64_t DaysFromCivil(int32_t year, unsigned month, unsigned day) {
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;                          // [0, 399]
  const int64_t mp = (static_cast<int64_t>(month) + 9) % 12;  // March is 0
  // Days before month mp, counted from March: mp 1 (April) gives 155 / 5 = 31, mp 2 gives 308 / 5
  // = 61.
  const int64_t doy = (153 * mp + 2) / 5 + static_cast<int64_t>(day) - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;  // [0, 146096]
  return era * 146097 + doe - 719468;
}

int64_t SecondsFromCivil(const CivilTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * kSecondsPerDay + t.hour * 3600LL +
         t.minute * 60LL + t.second;
}

CivilTime CivilFromSeconds(int64_t seconds) {
  const int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const int64_t in_day = seconds - days * kSecondsPerDay;
  const int64_t z = days + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing. On the era's last day, 146096, this is (146096 - 100
  // + 4 - 1) / 365 = 399; without the last term it would be 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CivilTime t;
  t.day = static_cast<uint8_t>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<uint8_t>(mp < 10 ? mp + 3 : mp - 9);
  // Needs t.month already set: January and February close the March-based year, so they belong to
  // the next civil year.
  t.year = static_cast<int32_t>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  t.hour = static_cast<uint8_t>(in_day / 3600);
  t.minute = static_cast<uint8_t>(in_day / 60 % 60);
  t.second = static_cast<uint8_t>(in_day % 60);
  return t;
}

bool IsValidCivil(const CivilTime& t) {
  // Must come first: DaysInMonth indexes its table with month - 1.
  if (t.month < 1 || t.month > 12) return false;
  if (t.day < 1 || t.day > DaysInMonth(t.year, t.month)) return false;
  return t.hour < 24 && t.minute < 60 && t.second < 60;
}
