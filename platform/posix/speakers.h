// The PC speaker on POSIX, chosen by PARDAVEL_SPEAKER: silent, the Linux console's
// tone ioctl, or a WAV file of square waves. Every kind really waits on Delay.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/speaker.h"

/// The wait behind Delay; tests put in one that does not sleep.
using SleepMsFn = void (*)(uint16_t ms);
/// nanosleep for ms milliseconds, resumed after signals.
void RealSleepMs(uint16_t ms);

/// choice: "" or "none" silent; "console" tones on console_fd through KIOCSOUND;
/// "wav:FILE" square waves written to FILE. Never null: a speaker that cannot
/// work (no console, a file that cannot be created, an unknown choice) falls back to
/// silent and says why in *err; *err is left empty otherwise.
std::unique_ptr<Speaker> MakePosixSpeaker(std::string_view choice, int console_fd, std::string* err,
                                          SleepMsFn sleep = RealSleepMs);

/// The sample rate of the WAV speaker's files (mono, 8-bit unsigned).
constexpr uint32_t kWavSampleRate = 22050;
