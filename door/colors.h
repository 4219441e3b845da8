// The door's colour strings and separator character, chosen by GraphicsMode.
#pragma once
#include "kit/host/short_string.h"

struct DoorColors {
  ShortString<20> ColorNormal;
  ShortString<20> ColorKey;
  ShortString<20> ColorInput;
  ShortString<20> ColorName;
  ShortString<20> ColorBar;
  char SepChar;
  DoorColors();  // the ANSI set
};

extern DoorColors g_colors;

void SetupColors();
