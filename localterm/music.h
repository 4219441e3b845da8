// ANSI music: the note parser and player behind ESC[MF ... ^N.
#pragma once
#include <cstdint>
#include <string_view>

/// Frequencies in Hz, octave 0 to 6, each from C to B.
extern const uint16_t NoteFrequency[84];

void InitMusic();
/// One music character, upper-cased and not below 32.
void PlayMusicChar(char ch);
/// Called when a music string ends, so the last note of a tune sounds.
void EndMusic();
/// Plays one note or pause item (its letter and what followed it).
void PlayNote(std::string_view item);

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
/// The settings the player uses now.
MusicSettings CurrentMusicSettings();
