// The real clock: the local time of day with a day count that grows at local
// midnight. The local time is taken once at start and then carried forward on the
// monotonic clock, so a daylight-saving switch or a stepped system clock during a
// call never makes waits stall for an hour or end early.
#include <ctime>
#include <memory>

#include "platform/posix/posix_clock.h"

namespace {

constexpr int64_t kNanosPerSecond = 1000000000LL;
constexpr int64_t kSecondsPerDay = 86400;

int64_t Nanos(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

class PosixClock : public Clock {
 public:
  PosixClock() : start_mono_(Nanos(CLOCK_MONOTONIC)) {
    int64_t real = Nanos(CLOCK_REALTIME);
    time_t secs = static_cast<time_t>(real / kNanosPerSecond);
    tm local{};
    localtime_r(&secs, &local);
    start_local_ = real + static_cast<int64_t>(local.tm_gmtoff) * kNanosPerSecond;
  }

  TimeOfDay Now() const override {
    int64_t local = start_local_ + (Nanos(CLOCK_MONOTONIC) - start_mono_);
    int64_t hundredths = local / (kNanosPerSecond / 100);
    int64_t per_day = kSecondsPerDay * 100;
    TimeOfDay t;
    t.day = static_cast<uint32_t>(hundredths / per_day);
    int64_t in_day = hundredths % per_day;
    t.hours = static_cast<uint8_t>(in_day / 360000);
    t.minutes = static_cast<uint8_t>(in_day / 6000 % 60);
    t.seconds = static_cast<uint8_t>(in_day / 100 % 60);
    t.hundredths = static_cast<uint8_t>(in_day % 100);
    return t;
  }

 private:
  int64_t start_mono_;
  int64_t start_local_;  // local time at start, in nanoseconds since the epoch
};

}  // namespace

std::unique_ptr<Clock> MakePosixClock() { return std::make_unique<PosixClock>(); }
