// Time marks: now plus an offset in tenths, polled against the clock. A mark also
// keeps the clock's day count, so marks that lie past midnight (or several days
// ahead) pass at the right moment and show the time that really remains.
#include "kit/host/time_mark.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/machine.h"

namespace {

struct Now {
  int32_t tenths = 0;
  uint32_t day = 0;
};

struct NowHundredths {
  int32_t hundredths = 0;
  uint32_t day = 0;
};

NowHundredths ReadHundredths() {
  TimeOfDay t = TheMachine().clock->Now();
  return NowHundredths{t.hours * 360000 + t.minutes * 6000 + t.seconds * 100 + t.hundredths, t.day};
}

Now ReadClock() {
  NowHundredths t = ReadHundredths();
  return Now{t.hundredths / 10, t.day};
}

// Tenths from the now's midnight to the mark: the days between the two count too.
int64_t TenthsAhead(const TimeMark& mark, const Now& now) {
  int64_t days = static_cast<int64_t>(mark.Day) - static_cast<int64_t>(now.day);
  return days * kTenthsPerDay + mark.Tenths - now.tenths;
}

std::string TwoPlaces(int64_t value) { return IntToStr(static_cast<int32_t>(value), 2); }

}  // namespace

int32_t NowTenths() { return ReadClock().tenths; }

void SetTimeMark(TimeMark& mark, int32_t offset) {
  Now now = ReadClock();
  // The sum is kept in 32 bits; an offset that would overflow is held at the edge
  // instead of wrapping into the past.
  int64_t sum = static_cast<int64_t>(now.tenths) + offset;
  sum = std::min<int64_t>(sum, std::numeric_limits<int32_t>::max());
  sum = std::max<int64_t>(sum, std::numeric_limits<int32_t>::min());
  mark.Tenths = static_cast<int32_t>(sum);
  mark.PastMidnight = mark.Tenths >= kTenthsPerDay;
  mark.Day = now.day;
}

bool TimePassed(TimeMark mark) { return TenthsAhead(mark, ReadClock()) <= 0; }

// The mark passes at the first hundredth of the tenth it names.
uint32_t MsUntil(TimeMark mark) {
  NowHundredths now = ReadHundredths();
  int64_t days = static_cast<int64_t>(mark.Day) - static_cast<int64_t>(now.day);
  int64_t hundredths = (days * kTenthsPerDay + mark.Tenths) * 10 - now.hundredths;
  if (hundredths <= 0) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(hundredths * 10, UINT32_MAX - 1));
}

// 100 hours or more (a host that gives -T:-1, 65535 minutes) would not fit as
// HH:MM:SS: the hours then take the digits they need and the seconds are left out,
// right-aligned in the 8 places ("  100:01", " 1092:10"), held at 99999:59.
ShortString<8> LongTimeLeft(int64_t s) {
  constexpr int64_t kMostHours = 99999;
  const int64_t hours = std::min(s / 3600, kMostHours);
  const int64_t minutes = s / 3600 > kMostHours ? 59 : (s % 3600) / 60;
  std::string text = IntToStr(static_cast<int32_t>(hours), 0) + ":" + TwoPlaces(minutes);
  if (text[text.size() - 2] == ' ') text[text.size() - 2] = '0';
  ShortString<8> out;
  out += std::string(8 - text.size(), ' ') + text;
  return out;
}

ShortString<8> TimeLeftStr(TimeMark mark) {
  int64_t ahead = TenthsAhead(mark, ReadClock());
  // A passed mark shows no time left rather than a negative count.
  int64_t s = ahead > 0 ? ahead / 10 : 0;
  if (s / 3600 >= 100) return LongTimeLeft(s);
  ShortString<8> text;
  text += TwoPlaces(s / 3600);
  text += ":";
  text += TwoPlaces((s % 3600) / 60);
  text += ":";
  text += TwoPlaces(s % 60);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') text[i] = '0';
  }
  return text;
}
