// Constructors of the real POSIX services, for the one machine factory.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"

/// The system's local time of day, with a day count that grows at local midnight.
std::unique_ptr<Clock> MakePosixClock();

class TextScreen;
/// A text screen that prints every byte written to it on standard output; it stands
/// in for the local screen where no terminal screen is wired.
std::unique_ptr<TextScreen> MakeStdoutScreen();
