// ANSI music: the note table, the pure plan of one note under the current
// settings, and the player's state. The parser and player themselves are the
// Emulator's music members, in music.cc.
#pragma once
#include <cstdint>
#include <string_view>

#include "base/short_string.h"

/// Frequencies in Hz, octave 0 to 6, each from C to B.
extern const uint16_t NoteFrequency[84];

/// What one note item sounds like under the current settings.
struct NotePlan {
  bool playable = false;  // false: no length (tempo or note value 0), nothing sounds
  uint16_t hz = 0;        // 0: silent (a pause, or a note the table does not hold)
  uint16_t on_ms = 0, off_ms = 0;
};
struct MusicSettings {
  uint16_t octave = 3;
  uint16_t tempo = 120;
  int16_t default_length = 4;
  int articulation = 7;  // eighths of a note that sound: 7 normal, 8 legato, 6 staccato
};
NotePlan PlanNote(std::string_view item, const MusicSettings& settings);

/// The player's state: the command being collected and the settings so far.
struct MusicState {
  enum : uint8_t { kCommand = 0, kNote = 1, kLength = 2, kMode = 3, kOctave = 4, kTempo = 5 };
  uint8_t state = kCommand;
  ShortString<10> item;
  MusicSettings settings;
  bool tone_left_on = false;  // a legato note keeps sounding until the next one
};
