// The system's time zone (TZ, else /etc/localtime), for the one machine factory.
#pragma once
#include <memory>

#include "platform/time_zone.h"

std::unique_ptr<TimeZone> MakePosixTimeZone();
/// The one the machine factory wires: a constant, so wiring it runs no code of its own
/// at start-up (the zone rules are read at the first conversion).
extern TimeZone* const g_posix_time_zone;
