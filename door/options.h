// The door's banner, usage text and command-line options, and its own state.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/short_string.h"
#include "base/version.h"

struct DoorOptions {
  uint16_t Port = 0;  // FOSSIL port number, 0 = first serial port
  uint8_t Node = 0;
  ShortString<10> PortText;
  uint8_t AreaNr = 0;  // 0 = no area
};

/// The options as read so far; the Read*Option functions are the only writers.
const DoorOptions& Options();
/// Every option back to its initial value.
void ResetOptions();

/// The banner: name, version and banner text, a second line, an empty line.
void ShowBanner();
/// The usage text, one line per line.
void ShowUsage();
/// The lines ShowBanner and ShowUsage write, for a terminal's --help.
std::vector<std::string> BannerLines();
std::vector<std::string> UsageLines();
/// True when the command line holds at least one word.
bool HasParameters();

// The options, from the host picture (ReadCommandLine and the host readers).
/// PortText from "-P:"; the port number P is the low 8 bits of its number, or the
/// host's port when it is empty; Port := P minus one (16-bit).
void ReadPortOption();
/// Minutes from "-T:", 120 when missing, 0 or not a number.
uint16_t ReadTimeOption();
/// Node from "-N:", 1 when missing or 0.
void ReadNodeOption();
/// AreaNr from "-Area:", low 8 bits.
void ReadAreaOption();
