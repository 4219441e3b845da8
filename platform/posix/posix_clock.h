// The real clock, for the one machine factory.
#pragma once
#include <memory>

#include "platform/clock.h"

/// The system's local time of day, with a day count that grows at local midnight.
std::unique_ptr<Clock> MakePosixClock();
