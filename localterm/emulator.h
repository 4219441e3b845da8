// The local terminal emulator: every byte sent to the caller is shown on the local
// text screen through DisplayChar (ANSI, AVATAR, ANSI music, the bell).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

/// Sets every emulator variable (ANSI, AVATAR, dispatcher) to its start value.
void InitEmulator();
void DisplayChar(uint8_t ch);
/// DisplayChar for each of the n bytes, with runs of plain text written in one step.
void DisplayText(const uint8_t* text, size_t n);

/// The bell and ANSI music are silent (their bytes are still consumed).
bool NoiseOff();
void SetNoiseOff(bool off);
/// AVATAR attribute codes (^V^A, ^V^B) are ignored on the local screen.
bool AvatarColorsLocked();
void SetAvatarColorsLocked(bool locked);

/// The dispatcher's state: 0 text, 1 escape, 2 AVATAR, 3 music.
uint8_t EmulatorState();
/// The sequence being collected, its introducer included.
std::string_view SeqBuffer();
