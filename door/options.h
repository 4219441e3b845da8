// The door's banner, usage text and command-line options, and its own state.
#pragma once
#include <cstdint>

#include "kit/host/short_string.h"

struct DoorOptions {
  uint16_t Port = 0;        // FOSSIL port number, 0 = first serial port
  uint8_t Node = 0;
  ShortString<10> PortText;
  uint8_t AreaNr = 0;       // 0 = no area
};

extern DoorOptions g_options;

/// The banner: name, version and banner text, a second line, an empty line.
void ShowBanner();
/// The usage text, one line per line.
void ShowUsage();
/// True when the command line holds at least one word.
bool HasParameters();

/// PortText from "-P:"; when it is not empty, the low 8 bits of its number are
/// written over the CONFIG.RA port byte; Port := that byte minus one (16-bit).
void ReadPortOption();
/// Minutes from "-T:", 120 when missing, 0 or not a number.
uint16_t ReadTimeOption();
/// Node from "-N:", 1 when missing or 0.
void ReadNodeOption();
/// AreaNr from "-Area:", low 8 bits.
void ReadAreaOption();
