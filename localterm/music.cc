// PLACEHOLDER until the music player is built: the owner replaces this whole file.
#include "localterm/music.h"

void InitMusic() {}
void PlayMusicChar(char) {}
void EndMusic() {}
