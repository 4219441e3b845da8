// ANSI music: the note parser and player behind ESC[MF ... ^N.
#pragma once
#include <cstdint>
#include <string_view>

void InitMusic();
/// One music character, upper-cased and not below 32.
void PlayMusicChar(char ch);
/// Called when a music string ends, so the last note of a tune sounds.
void EndMusic();
