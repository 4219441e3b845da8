// Local time through the C library's zone rules (localtime_r reads TZ and the zone
// files, daylight saving included). An instant the C library cannot place (a time_t
// out of its range) is shown in UTC rather than not at all.
//
// A user base holds many logins of the same days, and each localtime_r searches the
// zone's rules again: the offset from UTC is kept per UTC day, for a day whose first
// and last second have the same offset. No zone changes its offset and back within a
// day (none in the tz database does), so such a day has that offset throughout; a
// day with a change in it is converted second by second as before. A kept day also
// keeps the dates of the local days it falls in, so its instants need no calendar
// arithmetic.
#include <array>
#include <ctime>

#include "platform/posix/posix_time_zone.h"

namespace {

constexpr int64_t kDay = 86400;
constexpr size_t kDaysKept = 1024;  // direct-mapped by day number

int64_t FloorDay(int64_t seconds) {
  return seconds >= 0 ? seconds / kDay : (seconds + 1) / kDay - 1;
}

// A local day's date, all zero until kept (CivilTime's own start is 1970-01-01).
struct KeptDate {
  int32_t year = 0;
  uint8_t month = 0, day = 0;
};

// A UTC day of one offset, and the dates of the (at most two) local days it falls in:
// the one its first second falls in, and the next.
struct DayOffset {
  int64_t day = 0;          // the UTC day, in days since 1970
  int64_t local_first = 0;  // the local day of its first second, in days since 1970
  KeptDate dates[2];        // the dates of local_first and the day after it
  int32_t offset = 0;       // seconds east of UTC all day
  bool known = false;       // all zero until a day is kept, so the table costs no file space
};
using DayTable = std::array<DayOffset, kDaysKept>;

// The zone rules are read at the first conversion (localtime_r does that once), not
// at start-up: most calls never show a host's time.
class PosixTimeZone : public TimeZone {
 public:
  // The table lies outside the object: the object has a vtable pointer, which would
  // carry a zero table into the program's data (and its pages into every process).
  explicit constexpr PosixTimeZone(DayTable* days) : days_(days) {}

  CivilTime Local(int64_t unix_seconds) const override {
    const int64_t day = FloorDay(unix_seconds);
    DayOffset& kept = (*days_)[static_cast<size_t>(day) % kDaysKept];
    if (kept.known && kept.day == day) return FromKept(kept, unix_seconds + kept.offset);
    tm local{};
    if (!Convert(unix_seconds, &local)) return CivilFromSeconds(unix_seconds);
    tm first{}, last{};
    if (Convert(day * kDay, &first) && Convert(day * kDay + kDay - 1, &last) &&
        first.tm_gmtoff == last.tm_gmtoff && first.tm_gmtoff == local.tm_gmtoff) {
      Keep(day, static_cast<int32_t>(local.tm_gmtoff), &kept);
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

 private:
  static bool Convert(int64_t unix_seconds, tm* out) {
    const auto t = static_cast<time_t>(unix_seconds);
    return static_cast<int64_t>(t) == unix_seconds && localtime_r(&t, out) != nullptr;
  }

  static void Keep(int64_t day, int32_t offset, DayOffset* kept) {
    kept->day = day;
    kept->offset = offset;
    kept->local_first = FloorDay(day * kDay + offset);
    kept->dates[0] = DateOf(kept->local_first);
    kept->dates[1] = DateOf(kept->local_first + 1);
    kept->known = true;
  }

  static KeptDate DateOf(int64_t local_day) {
    const CivilTime c = CivilFromSeconds(local_day * kDay);
    return KeptDate{c.year, c.month, c.day};
  }

  // The local time of a kept day's instant: its local day's date, and the time of day.
  static CivilTime FromKept(const DayOffset& kept, int64_t local_seconds) {
    int64_t in_day = local_seconds - kept.local_first * kDay;
    const bool next = in_day >= kDay;
    if (next) in_day -= kDay;
    const KeptDate& date = kept.dates[next ? 1 : 0];
    CivilTime c;
    c.year = date.year;
    c.month = date.month;
    c.day = date.day;
    const auto s = static_cast<uint32_t>(in_day);
    c.hour = static_cast<uint8_t>(s / 3600);
    c.minute = static_cast<uint8_t>(s / 60 % 60);
    c.second = static_cast<uint8_t>(s % 60);
    return c;
  }

  DayTable* days_;
};

// A zone made for a test or a tool keeps a table of its own.
class MadeTimeZone : private DayTable, public PosixTimeZone {
 public:
  MadeTimeZone() : DayTable{}, PosixTimeZone(static_cast<DayTable*>(this)) {}
};

DayTable g_days;  // zero: no file space, and only the pages of days kept are touched
PosixTimeZone g_zone(&g_days);

}  // namespace

TimeZone* const g_posix_time_zone = &g_zone;

std::unique_ptr<TimeZone> MakePosixTimeZone() { return std::make_unique<MadeTimeZone>(); }
