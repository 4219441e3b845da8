// FakeClock: one counter of hundredths, split into a time of day on reading.
#include "platform/fake/fake_clock.h"

namespace {
constexpr int64_t kHundredthsPerDay = 24LL * 60 * 60 * 100;
}  // namespace

TimeOfDay FakeClock::Now() const {
  TimeOfDay t;
  int64_t in_day = total_ % kHundredthsPerDay;
  t.day = static_cast<uint32_t>(total_ / kHundredthsPerDay);
  t.hundredths = static_cast<uint8_t>(in_day % 100);
  // 12,345 hundredths are 123 whole seconds, so 3 here and 2 minutes below.
  t.seconds = static_cast<uint8_t>((in_day / 100) % 60);
  t.minutes = static_cast<uint8_t>((in_day / 6000) % 60);
  // Needs no modulo: in_day stays below 8,640,000, so this is at most 23.
  t.hours = static_cast<uint8_t>(in_day / 360000);
  return t;
}

// Fields are summed without range checks, so an excess carries: hour 24 on day 0 reads back as
// midnight of day 1.
void FakeClock::Set(int hours, int minutes, int seconds, int hundredths, uint32_t day) {
  total_ = static_cast<int64_t>(day) * kHundredthsPerDay + hours * 360000LL + minutes * 6000LL +
           seconds * 100LL + hundredths;
}

void FakeClock::AdvanceHundredths(int64_t hundredths) { total_ += hundredths; }
