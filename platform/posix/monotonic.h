// Milliseconds on the monotonic clock, for waits and intervals that a change of
// the wall clock must not stretch or cut.
#pragma once
#include <time.h>

inline long long MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
