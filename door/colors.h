// The door's colour strings and separator character, chosen by GraphicsMode.
#pragma once
#include "base/short_string.h"

struct DoorColors {
  ShortString<20> ColorNormal;
  ShortString<20> ColorKey;
  ShortString<20> ColorInput;
  ShortString<20> ColorName;
  ShortString<20> ColorBar;
  char SepChar;
  DoorColors();  // the ANSI set
};

/// The colour strings in force: the ANSI set until SetupColors chooses.
const DoorColors& Colors();
/// Chooses the set for GraphicsMode; the only writer of the colours.
void SetupColors();
/// The ANSI set again, as at start.
void ResetColors();
