// Calendar arithmetic with no time zone behind it: a date and time of day as
// fields, and the count of seconds since 1970-01-01 00:00 in the same reckoning
// (proleptic Gregorian calendar, no leap seconds). Local time is platform/'s
// business (platform/time_zone.h); this is the arithmetic both sides share.
#pragma once
#include <cstdint>

struct CivilTime {
  int32_t year = 1970;
  uint8_t month = 1;  // 1-12
  uint8_t day = 1;    // 1-31
  uint8_t hour = 0, minute = 0, second = 0;
  bool operator==(const CivilTime&) const = default;
};

/// Days from 1970-01-01 to the date (negative before it). The fields are taken as
/// given: day 31 of a 30-day month is the first of the next.
int64_t DaysFromCivil(int32_t year, unsigned month, unsigned day);
/// Seconds since 1970-01-01 00:00 of the fields, read in the same reckoning.
int64_t SecondsFromCivil(const CivilTime& t);
/// The fields of a count of seconds since 1970-01-01 00:00.
CivilTime CivilFromSeconds(int64_t seconds);
/// A real date: month 1-12, a day the month has, a time of day below 24:00:00.
bool IsValidCivil(const CivilTime& t);
