// The local terminal emulator: every byte sent to the caller is shown on the local
// text screen through DisplayChar (ANSI, AVATAR, ANSI music, the bell).
#pragma once
#include <cstdint>
#include <string_view>

void InitEmulator();
void DisplayChar(uint8_t ch);

/// The bell and ANSI music are silent (their bytes are still consumed).
bool NoiseOff();
void SetNoiseOff(bool off);
/// AVATAR attribute codes (^V^A, ^V^B) are ignored on the local screen.
bool AvatarColorsLocked();
void SetAvatarColorsLocked(bool locked);
