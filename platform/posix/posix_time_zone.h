// The system's time zone (TZ, else /etc/localtime), for the one machine factory.
#pragma once
#include <memory>

#include "platform/time_zone.h"

std::unique_ptr<TimeZone> MakePosixTimeZone();
